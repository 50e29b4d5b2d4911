// NEWS and FIND: one pass over the label file, every qualifying file shown
// under the virtual directory in which this user sees it.
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "module/commands.h"
#include "module/host_contract.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/clock.h"
#include "platform/dos_rules.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

namespace brimlo {

namespace {

constexpr int kHitLimit = 100;  // the scan stops once the count is above it
constexpr int32_t kSecondsPerDay = 86400;
constexpr int kVirtualDirectorySize = 2 + labels::kPathSize;

struct ScanQuery {
  bool find_mode = false;
  bool label_search = false;
  const char* key = nullptr;  // upper case, for FIND
  size_t key_length = 0;
  int32_t cutoff = 0;         // for NEWS
};

// Whether `root` begins `path` over its whole length, a to z in either case.
bool root_begins(std::string_view root, std::string_view path, size_t& root_length) {
  root_length = root.size();
  return !root.empty() && ascii::starts_with_ignoring_case(path, root);
}

// The reverse mapping: the first drive slot whose root begins the path, then
// the personal root.  False for a path outside the user's areas.
bool map_to_drive(const Session& session, std::string_view path, char* drive_text, size_t& root_length) {
  int slots = session.settings.drive_count;
  if (slots > kDriveSlots) slots = kDriveSlots;
  for (int slot = 0; slot < slots; ++slot) {
    if (root_begins(session.settings.drive_roots[slot], path, root_length)) {
      drive_text[0] = static_cast<char>('C' + slot);
      drive_text[1] = ':';
      return true;
    }
  }
  // Without a personal directory no record is on P:, whatever it begins with.
  if (has_personal_root(session) && root_begins(session.personal_root, path, root_length)) {
    drive_text[0] = 'P';
    drive_text[1] = ':';
    return true;
  }
  return false;
}

// Whether the upper-case key occurs in the text, a to z in either case.
// Most places of most texts fail on their first byte, so that is tried
// before the rest of the key is compared.
bool contains_key(const char* text, size_t length, const char* key, size_t key_length) {
  if (key_length > length) return false;
  const char first = key[0];
  for (size_t i = 0, last = length - key_length; i <= last; ++i) {
    if (ascii::upper(text[i]) != first) continue;
    size_t j = 1;
    while (j < key_length && ascii::upper(text[i + j]) == key[j]) ++j;
    if (j == key_length) return true;
  }
  return false;
}

// Where and what FIND compares: the key, the field searched within a
// record, and the adjacent pair of key bytes that each place of the field is
// first compared with (a letter with its case bit set on both sides).
struct KeyPattern {
  const char* key = nullptr;  // upper case
  size_t length = 0;
  size_t begin = 0, end = 0;  // the field searched, within a record
  size_t pair_at = 0;         // where the pair stands in the key
  unsigned char pair[2] = {};
  unsigned char fold[2] = {};

  bool key_here(const char* text) const {
    for (size_t j = 0; j < length; ++j)
      if (ascii::upper(text[j]) != key[j]) return false;
    return true;
  }
};

// Bytes side by side in the compilers' own vector types (SSE2 on x86-64,
// NEON on ARM), with no CPU header.  Bit i of lanes_set is lane i of a
// comparison that held.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
using Signed16 = char __attribute__((vector_size(16)));

[[gnu::always_inline]] inline unsigned lanes_set(const Bytes16& held) {
#if defined(__SSE2__)
  return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<const Signed16&>(held)));
#else
  unsigned bits = 0;
  for (int i = 0; i < 16; ++i) bits |= static_cast<unsigned>(held[i] & 1) << i;
  return bits;
#endif
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BRIMLO_WIDE_LOOKS 1
// Thirty-two places a look, where the processor has them (asked once, at
// the first block): a path's text then mostly ends within one look.
using Bytes32 = unsigned char __attribute__((vector_size(32)));
using Signed32 = char __attribute__((vector_size(32)));

// Taken by reference: a 32-byte vector passed by value outside AVX code
// would change the calling convention.
[[gnu::target("avx2")]] inline unsigned lanes_set(const Bytes32& held) {
  return static_cast<unsigned>(__builtin_ia32_pmovmskb256(reinterpret_cast<const Signed32&>(held)));
}
#endif

// The first record from `from` on whose field may hold the key: the key
// can lie only where its pair lies, before the field's first zero, so each
// field is compared with the pair a vector's width of places at a time up
// to its first zero, and the key is compared only where the pair is.  The
// last look of a field overlaps the one before so that none goes past it.
template <class Bytes>
[[gnu::always_inline]] inline size_t next_candidate(const KeyPattern& p, const char* base, size_t from,
                                                    size_t records) {
  constexpr size_t kWidth = sizeof(Bytes);
  Bytes first_fold, first, second_fold, second;
  for (size_t i = 0; i < kWidth; ++i) {
    first_fold[i] = p.fold[0];
    first[i] = p.pair[0];
    second_fold[i] = p.fold[1];
    second[i] = p.pair[1];
  }
  const Bytes zero = first ^ first;
  const size_t last = p.end - kWidth - 1;  // the last look that stays within the field
  for (size_t r = from; r < records; ++r) {
    const char* record = base + r * labels::kRecordSize;
    for (size_t at = p.begin;; at += kWidth) {
      if (at > last) at = last;
      Bytes here, next;
      std::memcpy(&here, record + at, kWidth);
      std::memcpy(&next, record + at + 1, kWidth);
      const Bytes pair_here = ((here | first_fold) == first) & ((next | second_fold) == second);
      const Bytes zero_here = here == zero;
      // Most looks find neither: one test for both.
      if (lanes_set(pair_here | zero_here) != 0) {
        unsigned pairs = lanes_set(pair_here);
        const unsigned zeros = lanes_set(zero_here);
        if (zeros) pairs &= (zeros & -zeros) - 1;  // only the places before the zero
        for (; pairs; pairs &= pairs - 1) {
          const size_t place = at + static_cast<size_t>(__builtin_ctz(pairs));
          if (place < p.begin + p.pair_at) continue;
          const size_t start = place - p.pair_at;
          if (start + p.length <= p.end && p.key_here(record + start)) return r;
        }
        if (zeros) break;
      }
      if (at == last) break;
    }
  }
  return records;
}

size_t next_candidate_narrow(const KeyPattern& p, const char* base, size_t from, size_t records) {
  return next_candidate<Bytes16>(p, base, from, records);
}

#ifdef BRIMLO_WIDE_LOOKS
[[gnu::target("avx2")]] size_t next_candidate_wide(const KeyPattern& p, const char* base, size_t from,
                                                   size_t records) {
  return next_candidate<Bytes32>(p, base, from, records);
}
#endif

// FIND's way through a block: to the records where two adjacent key bytes
// stand side by side in the field searched, in either letter case.  A
// single rare byte is not enough: a digit of a numbered name is in every
// path.  Which pair is rarest is taken from a few records of each block,
// since the file's own paths decide it; when even the rarest is in most
// records, every record is looked at, as the comparisons would then cost
// more.
class KeySkip {
 public:
  explicit KeySkip(const ScanQuery& query) {
    pattern_.key = query.key;
    pattern_.length = query.key_length;
    pattern_.begin = query.label_search ? labels::kPathSize : 0;
    pattern_.end = query.label_search ? labels::kPathSize + labels::kLabelSize : labels::kPathSize;
#ifdef BRIMLO_WIDE_LOOKS
    if (__builtin_cpu_supports("avx2")) next_ = next_candidate_wide;
#endif
  }

  // Calls visit(i) for every record i of the block that may hold the key in
  // its field, in order, until visit answers false; false then.
  template <class Visit>
  bool each_candidate(const labels::LabelRecord* run, long count, Visit visit) {
    const size_t records = static_cast<size_t>(count);
    if (pattern_.length > pattern_.end - pattern_.begin) return true;  // no field holds it
    if (!choose(run, records)) {
      for (size_t i = 0; i < records; ++i)
        if (!visit(i)) return false;
      return true;
    }
    const char* base = reinterpret_cast<const char*>(run);
    for (size_t r = next_(pattern_, base, 0, records); r < records; r = next_(pattern_, base, r + 1, records))
      if (!visit(r)) return false;
    return true;
  }

 private:
  static constexpr size_t kSampleRecords = 8;
  static constexpr size_t kPairSlots = 1024;

  static size_t pair_slot(unsigned char a, unsigned char b) { return ((a * 31u) ^ b) % kPairSlots; }

  // The rarest adjacent pair of key bytes in a sample of the block's
  // records, counted in the field before its first zero; false when it is
  // in most of them.  Slots that two pairs share only make a pair look
  // commoner than it is.
  bool choose(const labels::LabelRecord* run, size_t records) {
    const KeyPattern& p = pattern_;
    if (p.length < 2) return false;
    uint16_t counts[kPairSlots] = {};
    const size_t step = records > kSampleRecords ? records / kSampleRecords : 1;
    size_t sampled = 0;
    for (size_t r = 0; r < records; r += step, ++sampled) {
      const char* field = reinterpret_cast<const char*>(&run[r]) + p.begin;
      for (size_t i = 0; i + 1 < p.end - p.begin && field[i + 1] != '\0'; ++i)
        ++counts[pair_slot(static_cast<unsigned char>(ascii::upper(field[i])),
                           static_cast<unsigned char>(ascii::upper(field[i + 1])))];
    }
    auto count_at = [&](size_t i) {
      return counts[pair_slot(static_cast<unsigned char>(p.key[i]), static_cast<unsigned char>(p.key[i + 1]))];
    };
    size_t best = 0;
    for (size_t i = 1; i + 1 < p.length; ++i)
      if (count_at(i) < count_at(best)) best = i;
    if (count_at(best) > sampled) return false;
    pattern_.pair_at = best;
    for (int k = 0; k < 2; ++k) {
      const char byte = p.key[best + static_cast<size_t>(k)];
      pattern_.fold[k] = ascii::is_letter(byte) ? 0x20 : 0;
      pattern_.pair[k] = static_cast<unsigned char>(byte) | pattern_.fold[k];
    }
    return true;
  }

  KeyPattern pattern_;
  size_t (*next_)(const KeyPattern&, const char*, size_t, size_t) = next_candidate_narrow;
};

void show_hit(const labels::LabelRecord& record, const char* virtual_directory, const char* file_name,
              const dos::DirEntry& entry, char (&previous_directory)[kVirtualDirectorySize]) {
  if (std::strcmp(virtual_directory, previous_directory) != 0) {
    dos::out_printf("\n\n%s\n   %-12s", virtual_directory, file_name);
    std::memcpy(previous_directory, virtual_directory, sizeof previous_directory);
  } else {
    dos::out_printf("\n   %-12s", file_name);
  }
  const dos::LocalTime written = dos::local_time_of({entry.date, entry.time});
  // Sizes in full: a file of 2 GiB or more is no negative number.
  dos::out_printf("  %7" PRIu64 "  %02d-%02d-%d  %-40.40s", entry.size, written.day, written.month,
                  written.year % 100, record.label);
}

// Whether the record is a hit as far as the record alone tells; the file
// system is asked about the ones that pass.
bool record_qualifies(const Session& session, const ScanQuery& query, const labels::LabelRecord& record,
                      char* virtual_directory, char* file_name) {
  if (!query.find_mode && labels::record_stamp(record) < query.cutoff) return false;
  const char* path = record.path;
  size_t path_length = strnlen(path, labels::kPathSize);
  // No zero byte: a damaged record, no path.
  if (path_length == labels::kPathSize) return false;
  if (query.find_mode) {
    if (query.label_search) {
      if (!contains_key(record.label, strnlen(record.label, labels::kLabelSize), query.key, query.key_length))
        return false;
    } else if (!contains_key(path, path_length, query.key, query.key_length)) {
      // The name lies within the path: a key that is nowhere in the path is
      // not in the name either, and most records end here.
      return false;
    }
  }
  // Wildcards: no DOS file.
  if (dos::has_wildcards({path, path_length})) return false;

  size_t root_length = 0;
  if (!map_to_drive(session, {path, path_length}, virtual_directory, root_length)) return false;
  const char* tail = path + root_length - 1;
  const char* final_name = std::strrchr(tail, '\\');
  final_name = final_name ? final_name + 1 : tail;
  const char* extension = std::strrchr(final_name, '.');
  const char* name_end = extension ? extension : path + path_length;
  if (query.find_mode && !query.label_search &&
      !contains_key(final_name, static_cast<size_t>(name_end - final_name), query.key, query.key_length))
    return false;

  size_t directory_length = static_cast<size_t>(final_name - tail);
  std::memcpy(virtual_directory + 2, tail, directory_length);
  virtual_directory[2 + directory_length] = '\0';
  std::memcpy(file_name, final_name, static_cast<size_t>(path + path_length - final_name) + 1);
  return true;
}

// The file's own directory entry, for its size and date; nullptr when the
// disk holds no such file, when it is a directory, or when a link takes it
// out of the user's areas.  Hidden and read-only files have theirs too.
const dos::DirEntry* entry_on_disk(const char* path, const AreaBounds& bounds, dos::DirSearch& search) {
  uint8_t attributes = 0;
  if (!dos::get_attributes(path, &attributes) || (attributes & dos::kAttrDirectory)) return nullptr;
  if (!bounds.holds(path)) return nullptr;
  if (!search.find_first(path, dos::kAttrHidden | dos::kAttrSystem | dos::kAttrReadOnly | dos::kAttrArchive))
    return nullptr;
  return search.find_next();
}

void hit_scan(const Session& session, const ScanQuery& query) {
  int hits = 0;
  labels::RecordBlocks blocks;
  if (blocks.open(labels::kLabelFileName)) {
    char previous_directory[kVirtualDirectorySize] = "";
    char virtual_directory[kVirtualDirectorySize];
    char file_name[labels::kPathSize];
    dos::DirSearch search;
    AreaBounds bounds(session);
    const labels::LabelRecord* run = nullptr;
    long count = 0;
    // Everything that needs only the record comes before the first file
    // system call; the output is the same and a scan of a large file then
    // asks the disk about its hits alone.
    auto consider = [&](const labels::LabelRecord& record) {
      if (!record_qualifies(session, query, record, virtual_directory, file_name)) return true;
      const dos::DirEntry* entry = entry_on_disk(record.path, bounds, search);
      if (!entry) return true;
      show_hit(record, virtual_directory, file_name, *entry, previous_directory);
      return ++hits <= kHitLimit;
    };
    KeySkip skip(query);
    while (hits <= kHitLimit && (count = blocks.next(run)) > 0) {
      if (query.find_mode) {
        skip.each_candidate(run, count, [&](size_t i) { return consider(run[i]); });
      } else {
        for (long i = 0; i < count && consider(run[i]); ++i) {
        }
      }
    }
    // A read that fails must not read as "nothing found".
    if (hits <= kHitLimit && count < 0) fatal_error(FatalError::LabelsNotRead);
  }
  if (hits == 0) dos::out_printf("\nNo files\n");
}

}  // namespace

ExitStatus news_files(Session& session, Arguments args) {
  // No digits count as no days.
  int16_t days = 0;
  if (args.at(0)) ascii::read_decimal16(args.at(0), &days);
  if (days >= 0 && days <= 30) {
    ScanQuery query;
    if (days > 0) {
      // Signed 32-bit arithmetic, as the stamps are compared.
      uint32_t now = static_cast<uint32_t>(dos::clock_seconds());
      query.cutoff = static_cast<int32_t>(now - static_cast<uint32_t>(days * kSecondsPerDay));
    }
    hit_scan(session, query);
  } else {
    // "to cek" as users know it: not to be mended.
    dos::out_printf("\nMax day 1 to 30 to cek\n");
  }
  print_spaced_prompt(session.virtual_path);
  return ExitStatus::Continue;
}

ExitStatus find_files(Session& session, Arguments args) {
  const char* word = args.at(0);
  if (!word) {
    // The two blanks, and "Least 3 character" below, as users know them.
    dos::out_printf("\nFind search key  if /L find label\n\n");
  } else if (std::strlen(word) <= 2) {
    dos::out_printf("\nLeast 3 character from search key\n\n");
  } else {
    // Kept whole however long: a long key can still match inside a label.
    const std::string key = ascii::upper_case(word);
    ScanQuery query;
    query.find_mode = true;
    query.label_search = args.at(1) && ascii::equal_ignoring_case(args.at(1), "/L");
    query.key = key.c_str();
    query.key_length = key.size();
    hit_scan(session, query);
  }
  print_spaced_prompt(session.virtual_path);
  return ExitStatus::Continue;
}

}  // namespace brimlo
