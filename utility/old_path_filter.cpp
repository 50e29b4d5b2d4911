#include "utility/old_path_filter.h"

#include "labels/label_file.h"

namespace sorvik {

namespace {

constexpr int kProbes = 8;
// Whole records only, so that no record is ever split between two blocks.
constexpr size_t kBlockSize = 2048 * labels::kRecordSize;  // 256 KiB
static_assert(kBlockSize % labels::kRecordSize == 0);

// Reads land in an aligned buffer: the kernel copies into it markedly faster
// than into one a few bytes off.
alignas(4096) unsigned char g_block[kBlockSize];

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The folded path up to its zero byte, or up to `limit` bytes; false when
// no zero byte came within them (such a stored path matches no real path).
bool hash_folded(const char* path, size_t limit, uint64_t& hash) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (size_t i = 0; i < limit; ++i) {
    if (path[i] == '\0') {
      hash = mix(h);
      return true;
    }
    h = (h ^ static_cast<unsigned char>(fold(path[i]))) * 0x100000001b3ULL;
  }
  return false;
}

// The probe's bit: double hashing, scaled onto the bit count without a
// division.
uint64_t probe(uint64_t hash, int i, uint64_t bit_count) {
  uint32_t h1 = static_cast<uint32_t>(hash);
  uint32_t h2 = static_cast<uint32_t>(hash >> 32) | 1u;
  uint32_t h = h1 + static_cast<uint32_t>(i) * h2;
  return (static_cast<uint64_t>(h) * bit_count) >> 32;
}

}  // namespace

void OldPathFilter::add(uint64_t hash) {
  if (words_.empty()) return;  // records the file gained after its length was taken
  for (int i = 0; i < kProbes; ++i) {
    uint64_t bit = probe(hash, i, bit_count_);
    words_[bit >> 6] |= uint64_t{1} << (bit & 63);
  }
}

bool OldPathFilter::may_hold(const char* path) const {
  if (bit_count_ == 0) return false;
  uint64_t hash = 0;
  if (!hash_folded(path, labels::kPathSize, hash)) return false;
  for (int i = 0; i < kProbes; ++i) {
    uint64_t bit = probe(hash, i, bit_count_);
    if (!(words_[bit >> 6] & (uint64_t{1} << (bit & 63)))) return false;
  }
  return true;
}

bool OldPathFilter::learn(FILE* input, size_t bits) {
  words_.clear();
  bit_count_ = 0;
  whole_end_ = 0;
  if (std::fseek(input, 0, SEEK_END) != 0) return false;
  long length = std::ftell(input);
  if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) return false;
  uint64_t records = static_cast<uint64_t>(length) / labels::kRecordSize;
  whole_end_ = records * labels::kRecordSize;

  if (bits == 0) bits = static_cast<size_t>(records * kBitsPerRecord);
  // The probes scale a 32-bit value onto the bits.
  if (bits > (uint64_t{1} << 32)) bits = static_cast<size_t>(uint64_t{1} << 32);
  if (records > 0) {
    bit_count_ = bits;
    words_.assign(static_cast<size_t>((bit_count_ + 63) / 64), 0);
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
  for (;;) {
    size_t got = std::fread(g_block, 1, kBlockSize, input);
    for (size_t at = 0; at + labels::kRecordSize <= got; at += labels::kRecordSize) {
      uint64_t hash = 0;
      if (hash_folded(reinterpret_cast<const char*>(g_block + at), labels::kPathSize, hash)) add(hash);
    }
    if (got < kBlockSize) return !std::ferror(input);
  }
}

}  // namespace sorvik
