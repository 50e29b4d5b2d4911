// NEWS and FIND: one pass over the label file, every qualifying file shown
// under the virtual directory in which this user sees it.
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <string>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "module/commands.h"
#include "module/host_contract.h"
#include "module/virtual_path.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/clock.h"
#include "platform/text_file.h"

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
bool root_begins(const char* root, const char* path, size_t& root_length) {
  size_t i = 0;
  for (; root[i] != '\0'; ++i)
    if (ascii::upper(root[i]) != ascii::upper(path[i])) return false;  // path's zero ends it too
  root_length = i;
  return i > 0;
}

// The reverse mapping: the first drive slot whose root begins the path, then
// the personal root.  False for a path outside the user's areas.
bool map_to_drive(const Session& session, const char* path, char* drive_text, size_t& root_length) {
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

// FIND's way through a block: the key can lie only where its rarest byte
// lies, in either letter case, so the host's byte search skips to those
// places and the record is looked at only where the key stands there whole
// within the field searched.  Which byte is rarest is taken from a few
// records of each block, since the file's own paths decide it (a digit of
// every path, a letter of every label); when even the rarest is in most
// records, every record is looked at, as skipping would then cost more.
class KeySkip {
 public:
  explicit KeySkip(const ScanQuery& query)
      : key_(query.key),
        length_(query.key_length),
        begin_(query.label_search ? labels::kPathSize : 0),
        end_(query.label_search ? labels::kPathSize + labels::kLabelSize : labels::kPathSize) {}

  // Calls visit(i) for every record i of the block that may hold the key in
  // its field, in order, until visit answers false; false then.
  template <class Visit>
  bool each_candidate(const labels::LabelRecord* run, long count, Visit visit) {
    const size_t records = static_cast<size_t>(count);
    if (length_ > end_ - begin_) return true;  // no field holds it
    if (!choose(run, records)) {
      for (size_t i = 0; i < records; ++i)
        if (!visit(i)) return false;
      return true;
    }
    const char* base = reinterpret_cast<const char*>(run);
    const size_t size = records * labels::kRecordSize;
    size_t found[2] = {0, 0};
    bool searched[2] = {false, false};
    // The first place the rare byte can stand in the field of record r.
    auto first_place = [&](size_t r) { return r * labels::kRecordSize + begin_ + rare_at_; };
    size_t from = first_place(0);
    while (from < size) {
      size_t at = size;
      for (int v = 0; v < needles_; ++v) {
        if (!searched[v] || (found[v] < from && found[v] != size)) {
          const void* hit = std::memchr(base + from, needle_[v], size - from);
          found[v] = hit ? static_cast<size_t>(static_cast<const char*>(hit) - base) : size;
          searched[v] = true;
        }
        if (found[v] < at) at = found[v];
      }
      if (at == size) break;
      const size_t start = at - rare_at_;
      const size_t record = start / labels::kRecordSize, within = start % labels::kRecordSize;
      if (within < begin_) {
        from = first_place(record);
      } else if (within + length_ > end_) {
        from = first_place(record + 1);
      } else if (key_here(base + start)) {
        if (!visit(record)) return false;
        from = first_place(record + 1);
      } else {
        from = at + 1;
      }
    }
    return true;
  }

 private:
  static constexpr size_t kSampleRecords = 8;

  // The rarest key byte in a sample of the block's records, whole, since
  // the byte search meets every field; false when it is in most of them.
  bool choose(const labels::LabelRecord* run, size_t records) {
    uint16_t counts[256] = {};
    const size_t step = records > kSampleRecords ? records / kSampleRecords : 1;
    size_t sampled = 0;
    for (size_t r = 0; r < records; r += step, ++sampled) {
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&run[r]);
      for (int i = 0; i < labels::kRecordSize; ++i) ++counts[static_cast<unsigned char>(ascii::upper(static_cast<char>(bytes[i])))];
    }
    size_t best = 0;
    for (size_t i = 1; i < length_; ++i)
      if (counts[static_cast<unsigned char>(key_[i])] < counts[static_cast<unsigned char>(key_[best])]) best = i;
    if (counts[static_cast<unsigned char>(key_[best])] > sampled) return false;
    rare_at_ = best;
    const char upper = key_[best], lower = ascii::lower(upper);
    needle_[0] = static_cast<unsigned char>(upper);
    needle_[1] = static_cast<unsigned char>(lower);
    needles_ = lower != upper ? 2 : 1;
    return true;
  }

  bool key_here(const char* text) const {
    for (size_t j = 0; j < length_; ++j)
      if (ascii::upper(text[j]) != key_[j]) return false;
    return true;
  }

  const char* key_;
  size_t length_;
  size_t begin_, end_;  // the field searched, within a record
  size_t rare_at_ = 0;  // where the rare byte stands in the key
  unsigned char needle_[2] = {};
  int needles_ = 1;
};

void show_hit(const labels::LabelRecord& record, const char* virtual_directory, const char* file_name,
              const dos::DirEntry& entry, char (&previous_directory)[kVirtualDirectorySize]) {
  if (std::strcmp(virtual_directory, previous_directory) != 0) {
    dos::out_printf("\n\n%s\n   %-12s", virtual_directory, file_name);
    std::memcpy(previous_directory, virtual_directory, sizeof previous_directory);
  } else {
    dos::out_printf("\n   %-12s", file_name);
  }
  unsigned day = entry.date & 0x1F;
  unsigned month = (entry.date >> 5) & 0x0F;
  unsigned year = ((entry.date >> 9) + 80) % 100;
  // Sizes in full: a file of 2 GiB or more is no negative number.
  dos::out_printf("  %7" PRIu64 "  %02u-%02u-%u  %-40.40s", entry.size, day, month, year, record.label);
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
  if (std::strpbrk(path, "*?")) return false;

  size_t root_length = 0;
  if (!map_to_drive(session, path, virtual_directory, root_length)) return false;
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

// The decimal reading of DOS: white space, a sign, digits up to the first
// other character; only the low 16 bits of the number count.
int16_t read_day_count(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

}  // namespace

ExitStatus news_files(Session& session, Arguments args) {
  int16_t days = args.at(0) ? read_day_count(args.at(0)) : 0;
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
    std::string key(word);
    for (char& c : key) c = ascii::upper(c);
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
