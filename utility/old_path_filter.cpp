#include "utility/old_path_filter.h"

#include <bit>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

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

// Four 16-bit fingerprints fill a bucket; a table filled to 92 % almost
// never has to give up on a path (cuckoo tables of four slots a bucket fill
// to about 95 % before they fail), and moves few fingerprints aside.
constexpr int kSlots = 4;
constexpr double kLoad = 0.92;
// Moves aside before a path counts as finding no place.
constexpr int kMaxKicks = 500;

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

namespace {

// A fingerprint is never 0, which marks a free slot.
uint16_t fingerprint_of(uint64_t hash) {
  uint16_t fingerprint = static_cast<uint16_t>(hash);
  return fingerprint != 0 ? fingerprint : 1;
}

// The slots of the bucket that hold the fingerprint, one bit (the lowest of
// its slot) each.
uint64_t matching_slots(uint64_t bucket, uint16_t fingerprint) {
  uint64_t diff = bucket ^ (fingerprint * 0x0001000100010001ULL);
  constexpr uint64_t kLow = 0x0001000100010001ULL, kTop = 0x8000800080008000ULL;
  // The exact zero-lane test: no borrow crosses from one lane to the next.
  uint64_t zero = ~(((diff & ~kTop) + ~kTop) | diff) & kTop;
  return (zero >> 15) & kLow;
}

// How many slots matching_slots found: the sum of its four lane bits,
// gathered into the top lane by one multiplication.
uint64_t free_slots(uint64_t matches) { return (matches * 0x0001000100010001ULL) >> 48; }

uint16_t slot(uint64_t bucket, int i) { return static_cast<uint16_t>(bucket >> (16 * i)); }

uint64_t with_slot(uint64_t bucket, int i, uint16_t fingerprint) {
  const uint64_t lane = uint64_t{0xFFFF} << (16 * i);
  return (bucket & ~lane) | (uint64_t{fingerprint} << (16 * i));
}

}  // namespace

// 32 bits of the hash scaled to the table; the fingerprint takes the lowest
// 16, so the two are independent.
uint64_t OldPathFilter::first_bucket(uint64_t hash) const {
  return ((hash >> 32) * buckets_.size()) >> 32;
}

// Either bucket of a fingerprint leads to the other by the same sum taken
// backwards, (h(f) - bucket) mod size, so a fingerprint moved aside finds
// its other place without the path it came from.
uint64_t OldPathFilter::other_bucket(uint64_t bucket, uint16_t fingerprint) const {
  const uint64_t size = buckets_.size();
  const uint64_t offset = ((uint64_t{fingerprint} * 0x9E3779B97F4A7C15ULL >> 32) * size) >> 32;
  const uint64_t sum = offset + size - bucket;  // in 1 .. 2 size - 1
  return sum >= size ? sum - size : sum;
}

bool OldPathFilter::holds(uint64_t hash) const {
  const uint16_t fingerprint = fingerprint_of(hash);
  const uint64_t first = first_bucket(hash);
  return matching_slots(buckets_[first], fingerprint) != 0 ||
         matching_slots(buckets_[other_bucket(first, fingerprint)], fingerprint) != 0;
}

void OldPathFilter::add(uint64_t hash) {
  // Records the file gained after its length was taken find no table.
  if (buckets_.empty() || overflowed_) return;
  uint16_t fingerprint = fingerprint_of(hash);
  uint64_t bucket = first_bucket(hash);
  const uint64_t other = other_bucket(bucket, fingerprint);
  // A path stored twice is held once, so that copies cannot fill its
  // buckets.
  if (matching_slots(buckets_[bucket], fingerprint) != 0 || matching_slots(buckets_[other], fingerprint) != 0) return;
  // The emptier bucket takes it: tables filled so have far fewer
  // fingerprints to move aside later, each a cache miss.
  const uint64_t free_first = matching_slots(buckets_[bucket], 0);
  const uint64_t free_other = matching_slots(buckets_[other], 0);
  if (free_first != 0 || free_other != 0) {
    const bool first = free_slots(free_first) >= free_slots(free_other);
    const uint64_t at = first ? bucket : other;
    buckets_[at] = with_slot(buckets_[at], std::countr_zero(first ? free_first : free_other) / 16, fingerprint);
    return;
  }
  for (int kick = 0; kick < kMaxKicks; ++kick) {
    // Both full: one fingerprint of this bucket moves to its other bucket.
    kick_state_ ^= kick_state_ << 13;
    kick_state_ ^= kick_state_ >> 17;
    kick_state_ ^= kick_state_ << 5;
    const int victim = static_cast<int>(kick_state_ % kSlots);
    const uint16_t moved = slot(buckets_[bucket], victim);
    buckets_[bucket] = with_slot(buckets_[bucket], victim, fingerprint);
    fingerprint = moved;
    bucket = other_bucket(bucket, fingerprint);
    const uint64_t free = matching_slots(buckets_[bucket], 0);
    if (free != 0) {
      buckets_[bucket] = with_slot(buckets_[bucket], std::countr_zero(free) / 16, fingerprint);
      return;
    }
  }
  // The fingerprint in hand has no place; rather than lose it, the table
  // stops answering "not there".
  overflowed_ = true;
}

bool OldPathFilter::may_hold(const char* path) const {
  if (buckets_.empty()) return false;
  if (overflowed_) return true;
  char field[labels::kPathSize] = {};
  size_t length = strnlen(path, labels::kPathSize);
  if (length >= labels::kPathSize) return false;
  std::memcpy(field, path, length);
  uint64_t hash = 0;
  if (!hash_path_field(field, hash)) return false;
  return holds(hash);
}

bool OldPathFilter::learn(FILE* input, size_t buckets) {
  buckets_.clear();
  overflowed_ = false;
  kick_state_ = 1;
  whole_end_ = 0;
  if (std::fseek(input, 0, SEEK_END) != 0) return false;
  long length = std::ftell(input);
  if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) return false;
  uint64_t records = static_cast<uint64_t>(length) / labels::kRecordSize;
  whole_end_ = records * labels::kRecordSize;

  if (buckets == 0) buckets = static_cast<size_t>(static_cast<double>(records) / (kSlots * kLoad)) + 1;
  // Buckets are chosen by scaling 32 bits of the hash.
  if (records > 0) buckets_.assign(std::min<size_t>(buckets, size_t{1} << 32), 0);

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

namespace {

// The paths' hashes go from the reading thread to the learning one in two
// halves of a ring, few and large handoffs: waking a thread costs more than
// hashing a block.
constexpr size_t kRingHashes = 4096;
uint64_t g_ring[2][kRingHashes];

// Reads the file from where it stands to its end and hashes its records'
// paths in file order, a ring half at a time; `hand_over(half, count, last)`
// gets each filled half and returns once it may be filled again.  Records
// whose path has no zero byte have no hash.
template <typename HandOver>
void hash_file(FILE* input, HandOver hand_over) {
  int half = 0;
  size_t count = 0;
  for (;;) {
    const size_t got = std::fread(g_block, 1, kReadSize, input);
    const size_t records = got / labels::kRecordSize;
    for (size_t r = 0; r < records; ++r) {
      if (!hash_path_field(reinterpret_cast<const char*>(g_block + r * labels::kRecordSize), g_ring[half][count]))
        continue;
      if (++count == kRingHashes) {
        hand_over(half, count, false);
        half ^= 1;
        count = 0;
      }
    }
    if (got < kReadSize) break;
  }
  hand_over(half, count, true);
}

}  // namespace

void OldPathFilter::add_all(const uint64_t* hashes, size_t count) {
  if (buckets_.empty()) return;
  // The buckets of the paths a few places ahead are fetched while this one
  // goes in, so that the cache misses of the table overlap.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const uint64_t ahead = hashes[i + kAhead];
      const uint64_t home = first_bucket(ahead);
      __builtin_prefetch(&buckets_[home], 1);
      __builtin_prefetch(&buckets_[other_bucket(home, fingerprint_of(ahead))], 1);
    }
    add(hashes[i]);
  }
}

// Reading and hashing the records takes about as long as putting them into
// the table, so a second thread reads and hashes while this one fills the
// table: the pass then costs little more than the read.
bool OldPathFilter::read_paths(FILE* input) {
  std::mutex mutex;
  std::condition_variable changed;
  bool full[2] = {false, false};
  size_t counts[2] = {0, 0};
  bool last[2] = {false, false};

  std::thread reader;
  try {
    reader = std::thread([&] {
      hash_file(input, [&](int half, size_t count, bool is_last) {
        std::unique_lock<std::mutex> lock(mutex);
        counts[half] = count;
        last[half] = is_last;
        full[half] = true;
        changed.notify_all();
        // The other half must be free before it is filled.
        changed.wait(lock, [&] { return !full[half ^ 1]; });
      });
    });
  } catch (const std::system_error&) {
    // No second thread to be had: this one does all in turn.
    hash_file(input, [&](int half, size_t count, bool) { add_all(g_ring[half], count); });
    return !std::ferror(input);
  }
  for (int half = 0;; half ^= 1) {
    size_t count = 0;
    bool is_last = false;
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return full[half]; });
      count = counts[half];
      is_last = last[half];
    }
    add_all(g_ring[half], count);
    {
      std::lock_guard<std::mutex> lock(mutex);
      full[half] = false;
    }
    changed.notify_all();
    if (is_last) break;
  }
  reader.join();
  return !std::ferror(input);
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
