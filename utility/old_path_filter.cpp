#include "utility/old_path_filter.h"

#include <bit>
#include <cstring>
#include <limits>

#include "labels/label_file.h"
#include "platform/ascii.h"

namespace sorvik {

namespace {

// Whole records only, so that no record is ever split between two blocks.
constexpr size_t kReadSize = 2048 * labels::kRecordSize;  // 256 KiB
static_assert(kReadSize % labels::kRecordSize == 0);

// Reads land in an aligned buffer: the kernel copies into it markedly faster
// than into one a few bytes off.
alignas(4096) unsigned char g_block[kReadSize];

// Each path sets kProbes bits within one 512-bit block, so that learning a
// record touches one cache line.
constexpr int kProbes = 8;
constexpr size_t kBlockWords = 8;
constexpr uint64_t kBlockBits = kBlockWords * 64;

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHigh = 0x8080808080808080ULL;
static_assert(std::endian::native == std::endian::little, "paths are hashed eight bytes at a time, first byte lowest");

// a to z upper-cased in all eight bytes at once; other bytes, code page 437
// letters too, stay as they are (the lookup folds only a to z).
uint64_t fold_word(uint64_t v) {
  uint64_t low7 = v & ~kHigh;
  uint64_t from_a = low7 + (0x80 - 'a') * kOnes;     // high bit: at least 'a'
  uint64_t past_z = low7 + (0x80 - 'z' - 1) * kOnes;  // high bit: beyond 'z'
  uint64_t lower = from_a & ~past_z & ~v & kHigh;
  return v - (lower >> 2);  // 0x80 >> 2 is the 0x20 between the cases
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The folded path up to its zero byte within the 80 bytes of a record's
// path field; false when no zero byte came (such a stored path matches no
// real path).  The field must have all 80 bytes readable.
bool hash_path_field(const char* field, uint64_t& hash) {
  uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (size_t at = 0; at < labels::kPathSize; at += 8) {
    uint64_t v;
    std::memcpy(&v, field + at, 8);
    uint64_t zero = (v - kOnes) & ~v & kHigh;  // exact up to the first zero byte
    if (zero != 0) {
      int keep = std::countr_zero(zero) / 8;  // bytes before the zero byte
      uint64_t mask = keep == 0 ? 0 : (~uint64_t{0} >> (64 - 8 * keep));
      h = (h ^ fold_word(v & mask) ^ static_cast<uint64_t>(at + static_cast<size_t>(keep))) * 0x100000001b3ULL;
      hash = mix(h);
      return true;
    }
    h = (h ^ fold_word(v)) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
  }
  return false;
}

static_assert(labels::kPathSize % 8 == 0);

}  // namespace

const uint64_t* OldPathFilter::block_of(uint64_t hash) const {
  return &words_[((hash >> 32) * block_count_ >> 32) * kBlockWords];
}

void OldPathFilter::add(uint64_t hash) {
  if (block_count_ == 0) return;  // records the file gained after its length was taken
  uint64_t* block = const_cast<uint64_t*>(block_of(hash));
  uint64_t bits = hash * 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < kProbes; ++i, bits >>= 9) block[(bits >> 6) & 7] |= uint64_t{1} << (bits & 63);
}

bool OldPathFilter::may_hold(const char* path) const {
  if (block_count_ == 0) return false;
  char field[labels::kPathSize] = {};
  size_t length = strnlen(path, labels::kPathSize);
  if (length >= labels::kPathSize) return false;
  std::memcpy(field, path, length);
  uint64_t hash = 0;
  if (!hash_path_field(field, hash)) return false;
  const uint64_t* block = block_of(hash);
  uint64_t bits = hash * 0x9E3779B97F4A7C15ULL;
  for (int i = 0; i < kProbes; ++i, bits >>= 9)
    if (!(block[(bits >> 6) & 7] & (uint64_t{1} << (bits & 63)))) return false;
  return true;
}

bool OldPathFilter::learn(FILE* input, size_t bits) {
  words_.clear();
  block_count_ = 0;
  whole_end_ = 0;
  if (std::fseek(input, 0, SEEK_END) != 0) return false;
  long length = std::ftell(input);
  if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) return false;
  uint64_t records = static_cast<uint64_t>(length) / labels::kRecordSize;
  whole_end_ = records * labels::kRecordSize;

  if (bits == 0) bits = static_cast<size_t>(records * kBitsPerRecord);
  if (records > 0) {
    // Blocks are chosen by scaling 32 bits of the hash.
    block_count_ = std::min<uint64_t>(std::max<uint64_t>(1, (bits + kBlockBits - 1) / kBlockBits), uint64_t{1} << 32);
    words_.assign(static_cast<size_t>(block_count_ * kBlockWords), 0);
  }

  // A pass cut short by a read error is made once more from the start, as
  // the lookup's return to the start has always got over one failed read.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) std::rewind(input);
    if (read_paths(input)) {
      std::clearerr(input);
      return std::fseek(input, 0, SEEK_SET) == 0;
    }
  }
  return false;
}

bool OldPathFilter::read_paths(FILE* input) {
  // Hashes of a batch of records come first and their blocks are fetched
  // ahead, so that the cache misses of the filter overlap.
  constexpr size_t kBatch = 32;
  uint64_t hashes[kBatch];
  for (;;) {
    size_t got = std::fread(g_block, 1, kReadSize, input);
    size_t records = got / labels::kRecordSize;
    for (size_t first = 0; first < records; first += kBatch) {
      size_t count = 0;
      for (size_t r = first; r < records && r < first + kBatch; ++r) {
        uint64_t hash = 0;
        if (!hash_path_field(reinterpret_cast<const char*>(g_block + r * labels::kRecordSize), hash)) continue;
        if (block_count_ != 0) __builtin_prefetch(block_of(hash), 1);
        hashes[count++] = hash;
      }
      for (size_t i = 0; i < count; ++i) add(hashes[i]);
    }
    if (got < kReadSize) return !std::ferror(input);
  }
}

namespace {

// The first record in [begin, end) with the path, kNotHeld, or kUnreadable.
long find_record_between(FILE* input, const char* path, long begin, long end) {
  if (begin >= end) return kNotHeld;
  if (std::fseek(input, begin, SEEK_SET) != 0) return kUnreadable;
  const char first = ascii::upper(path[0]);
  labels::LabelRecord record;
  for (long offset = begin; offset < end;) {
    size_t got = std::fread(g_block, 1, kReadSize, input);
    for (size_t at = 0; at + labels::kRecordSize <= got && offset < end; at += labels::kRecordSize) {
      const char* field = reinterpret_cast<const char*>(g_block + at);
      if (ascii::upper(field[0]) == first) {
        std::memcpy(record.path, field, labels::kPathSize);
        if (labels::same_path_ignoring_case(record.path, path)) return offset;
      }
      offset += labels::kRecordSize;
    }
    if (got < kReadSize) break;
  }
  return std::ferror(input) ? kUnreadable : kNotHeld;
}

}  // namespace

long find_record_circular(FILE* input, const char* path, long from) {
  long found = find_record_between(input, path, from, std::numeric_limits<long>::max());
  if (found != kNotHeld) return found;
  return find_record_between(input, path, 0, from);
}

}  // namespace sorvik
