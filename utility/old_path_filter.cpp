#include "utility/old_path_filter.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "labels/label_file.h"
#include "labels/record_blocks.h"
#include "platform/ascii.h"
#include "platform/dos_files.h"

namespace sorvik {

namespace {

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

// The table is cut into one partition per reader, each filled by its reader
// alone: no two threads write one cache line, and a partition fits the
// reader's own cache.  32 bits of the hash scaled to the partitions choose
// one; what the scaling leaves over, scaled to the partition, the first
// bucket in it.  The fingerprint takes the lowest 16 bits, so the choices
// are independent.
uint64_t OldPathFilter::partition_of(uint64_t hash) const { return ((hash >> 32) * partitions_) >> 32; }

uint64_t OldPathFilter::first_bucket(uint64_t hash) const {
  const uint64_t scaled = (hash >> 32) * partitions_;
  return ((scaled & 0xFFFFFFFFu) * partition_size_) >> 32;
}

// Either bucket of a fingerprint leads to the other by the same sum taken
// backwards, (h(f) - bucket) mod size, so a fingerprint moved aside finds
// its other place without the path it came from.  Both lie in one
// partition; buckets are counted from its start.
uint64_t OldPathFilter::other_bucket(uint64_t bucket, uint16_t fingerprint) const {
  const uint64_t size = partition_size_;
  const uint64_t offset = ((uint64_t{fingerprint} * 0x9E3779B97F4A7C15ULL >> 32) * size) >> 32;
  const uint64_t sum = offset + size - bucket;  // in 1 .. 2 size - 1
  return sum >= size ? sum - size : sum;
}

bool OldPathFilter::holds(uint64_t hash) const {
  const uint16_t fingerprint = fingerprint_of(hash);
  const uint64_t* partition = buckets_.data() + partition_of(hash) * partition_size_;
  const uint64_t first = first_bucket(hash);
  return matching_slots(partition[first], fingerprint) != 0 ||
         matching_slots(partition[other_bucket(first, fingerprint)], fingerprint) != 0;
}

void OldPathFilter::add(uint64_t hash, uint32_t& kick_state) {
  uint64_t* partition = buckets_.data() + partition_of(hash) * partition_size_;
  uint16_t fingerprint = fingerprint_of(hash);
  uint64_t bucket = first_bucket(hash);
  const uint64_t other = other_bucket(bucket, fingerprint);
  // A path stored twice is held once, so that copies cannot fill its
  // buckets.
  if (matching_slots(partition[bucket], fingerprint) != 0 || matching_slots(partition[other], fingerprint) != 0)
    return;
  // The emptier bucket takes it: tables filled so have far fewer
  // fingerprints to move aside later.
  const uint64_t free_first = matching_slots(partition[bucket], 0);
  const uint64_t free_other = matching_slots(partition[other], 0);
  if (free_first != 0 || free_other != 0) {
    const bool first = free_slots(free_first) >= free_slots(free_other);
    const uint64_t at = first ? bucket : other;
    partition[at] = with_slot(partition[at], std::countr_zero(first ? free_first : free_other) / 16, fingerprint);
    return;
  }
  for (int kick = 0; kick < kMaxKicks; ++kick) {
    // Both full: one fingerprint of this bucket moves to its other bucket.
    kick_state ^= kick_state << 13;
    kick_state ^= kick_state >> 17;
    kick_state ^= kick_state << 5;
    const int victim = static_cast<int>(kick_state % kSlots);
    const uint16_t moved = slot(partition[bucket], victim);
    partition[bucket] = with_slot(partition[bucket], victim, fingerprint);
    fingerprint = moved;
    bucket = other_bucket(bucket, fingerprint);
    const uint64_t free = matching_slots(partition[bucket], 0);
    if (free != 0) {
      partition[bucket] = with_slot(partition[bucket], std::countr_zero(free) / 16, fingerprint);
      return;
    }
  }
  // The fingerprint in hand has no place; rather than lose it, the table
  // stops answering "not there".
  overflowed_.store(true, std::memory_order_relaxed);
}

bool OldPathFilter::may_hold(const char* path) const {
  if (buckets_.empty()) return false;
  if (overflowed_.load(std::memory_order_relaxed)) return true;
  char field[labels::kPathSize] = {};
  size_t length = strnlen(path, labels::kPathSize);
  if (length >= labels::kPathSize) return false;
  std::memcpy(field, path, length);
  uint64_t hash = 0;
  if (!hash_path_field(field, hash)) return false;
  return holds(hash);
}

namespace {

// Hashing the paths and filling the table cost several times the read
// itself, so a large file is learnt by several readers at once: one for each
// 4 MiB, up to eight.
constexpr uint64_t kBytesPerReader = uint64_t{4} << 20;
constexpr unsigned kMaxReaders = 8;
// Each reader reads in blocks of whole records, so that no record is ever
// split between two reads.
constexpr size_t kReaderBlock = 256 * labels::kRecordSize;  // 32 KiB
// The file is learnt a round of records at a time: the readers hash the
// round's records into one list, sorted block by block by partition, then
// each puts into its own partitions the hashes that fall there.  The list
// of a round (256 KiB) and a block for each reader are all the memory the
// learning takes beside the table.
constexpr size_t kRoundRecords = 32768;
// A round is read and hashed a block at a time, each block by whichever
// reader is free: readers of one speed on paper differ by half from one
// moment to the next, and a reader that waits for the slowest wastes more
// than one that takes another block.
constexpr size_t kBlockRecords = kReaderBlock / labels::kRecordSize;
constexpr size_t kRoundBlocks = kRoundRecords / kBlockRecords;
static_assert(kRoundRecords % kBlockRecords == 0);
constexpr std::align_val_t kBlockAlignment{4096};

unsigned readers_for(uint64_t bytes, uint64_t records, unsigned asked) {
  unsigned readers = std::min(asked, kMaxReaders);
  if (readers == 0) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    readers = static_cast<unsigned>(std::clamp<uint64_t>(bytes / kBytesPerReader, 1, std::min(kMaxReaders, cores)));
  }
  return static_cast<unsigned>(std::clamp<uint64_t>(records, 1, readers));
}

}  // namespace

// What the readers of one pass share.
struct OldPathFilter::Learning {
  FILE* input = nullptr;
  uint64_t records = 0;
  unsigned readers = 1;        // as many as could be started
  unsigned char* blocks = nullptr;  // kReaderBlock bytes for each reader
  uint64_t* round = nullptr;        // kRoundRecords hashes
  // The next block of the round that no reader has taken.
  std::atomic<uint32_t> next_block{0};
  // Where in the round each block's hashes of each partition lie, once its
  // reader has sorted them by partition: [cells[b][p], cells[b][p + 1]).
  uint32_t cells[kRoundBlocks][kMaxReaders + 2] = {};
  std::atomic<bool> failed{false};
  // Where the readers meet twice a round; the last to arrive hands out the
  // round's blocks afresh.
  struct Reset {
    std::atomic<uint32_t>* next_block;
    void operator()() noexcept { next_block->store(0, std::memory_order_relaxed); }
  };
  std::optional<std::barrier<Reset>> step;
};

void OldPathFilter::BlockDeleter::operator()(unsigned char* block) const { ::operator delete(block, kBlockAlignment); }

bool OldPathFilter::learn(FILE* input, size_t buckets, unsigned readers) {
  buckets_.clear();
  overflowed_.store(false, std::memory_order_relaxed);
  whole_end_ = 0;
  if (std::fseek(input, 0, SEEK_END) != 0) return false;
  long length = std::ftell(input);
  if (length < 0 || std::fseek(input, 0, SEEK_SET) != 0) return false;
  const uint64_t records = static_cast<uint64_t>(length) / labels::kRecordSize;
  whole_end_ = records * labels::kRecordSize;
  if (records == 0) return true;

  readers = readers_for(whole_end_, records, readers);
  partitions_ = readers;
  if (buckets == 0) {
    // A partition gets its share of the paths give or take a few times the
    // root of it: room for four such deviations keeps every partition below
    // the load where the table would give up.
    const double share = static_cast<double>(records) / readers;
    buckets = static_cast<size_t>((share + 4 * std::sqrt(share)) / (kSlots * kLoad)) * readers + readers;
  }
  // Buckets are chosen by scaling 32 bits of the hash.
  partition_size_ = std::clamp<uint64_t>(buckets / readers, 1, uint64_t{1} << 32);
  buckets_.assign(partition_size_ * readers, 0);

  // Taken here, before any reader starts, so that no thread of the run gets
  // a heap of its own.
  std::unique_ptr<unsigned char, BlockDeleter> memory(static_cast<unsigned char*>(
      ::operator new(readers * kReaderBlock + kRoundRecords * sizeof(uint64_t), kBlockAlignment)));
  // A pass cut short by a read error is made once more from the start, as
  // the lookup's return to the start has always got over one failed read.
  for (int pass = 0; pass < 2; ++pass) {
    Learning learning;
    learning.input = input;
    learning.records = records;
    learning.readers = readers;
    learning.blocks = memory.get();
    learning.round = reinterpret_cast<uint64_t*>(memory.get() + readers * kReaderBlock);
    if (read_paths(learning)) {
      std::clearerr(input);
      return std::fseek(input, 0, SEEK_SET) == 0;
    }
  }
  return false;
}

// Reads and hashes one block of the round, the records [begin, end) of it,
// and leaves their hashes there sorted by partition (hashes of no path
// last), noting where each partition's lie in `cells`.  False on a read
// error.
bool OldPathFilter::hash_block(Learning& learning, uint64_t first, uint32_t begin, uint32_t end, unsigned char* block,
                               uint32_t* cells) const {
  uint64_t hashes[kBlockRecords];
  uint8_t parts[kBlockRecords];
  const unsigned none = static_cast<unsigned>(partitions_);
  uint32_t counts[kMaxReaders + 1] = {};
  size_t count = 0;
  while (count < end - begin) {
    const uint64_t at = first + begin + count;
    const long got = dos::read_stream_at(learning.input, at * labels::kRecordSize, block,
                                         (end - begin - count) * labels::kRecordSize);
    if (got < 0) return false;
    // A file that ends early ends the block; a short read of whole records
    // is followed by a read of the rest.
    const size_t records = static_cast<size_t>(got) / labels::kRecordSize;
    if (records == 0) break;
    for (size_t r = 0; r < records; ++r, ++count) {
      uint64_t hash = 0;
      const bool held = hash_path_field(reinterpret_cast<const char*>(block + r * labels::kRecordSize), hash);
      hashes[count] = hash;
      parts[count] = static_cast<uint8_t>(held ? partition_of(hash) : none);
      ++counts[parts[count]];
    }
  }
  counts[none] += static_cast<uint32_t>(end - begin - count);  // records the file no longer has
  uint32_t next[kMaxReaders + 1];
  for (unsigned p = 0, at = begin; p <= none; ++p) {
    cells[p] = next[p] = at;
    at += counts[p];
  }
  cells[none + 1] = end;
  uint64_t* round = learning.round;
  for (size_t i = 0; i < count; ++i) round[next[parts[i]]++] = hashes[i];
  return true;
}

// Puts in hashes that all fall in one partition.  The buckets of the hashes
// a few places ahead are fetched while one goes in, so that the cache
// misses of the table overlap.
void OldPathFilter::add_range(const uint64_t* hashes, size_t count, uint32_t& kick_state) {
  constexpr size_t kAhead = 16;
  for (size_t k = 0; k < count; ++k) {
    if (k + kAhead < count) {
      const uint64_t ahead = hashes[k + kAhead];
      const uint64_t* partition = buckets_.data() + partition_of(ahead) * partition_size_;
      const uint64_t first = first_bucket(ahead);
      __builtin_prefetch(&partition[first], 1);
      __builtin_prefetch(&partition[other_bucket(first, fingerprint_of(ahead))], 1);
    }
    add(hashes[k], kick_state);
  }
}

// One reader's part of a pass: in each round, blocks of the round read and
// hashed as long as any is left, then the round's hashes of its own
// partitions put in.  After a read error the readers still keep step with
// one another, doing nothing.
void OldPathFilter::learn_as_reader(Learning& learning, unsigned reader) {
  const unsigned readers = learning.readers;
  uint32_t kick_state = 0x9E3779B9u + reader;
  unsigned char* block = learning.blocks + reader * kReaderBlock;
  for (uint64_t first = 0; first < learning.records; first += kRoundRecords) {
    const uint64_t count = std::min<uint64_t>(kRoundRecords, learning.records - first);
    const uint32_t blocks = static_cast<uint32_t>((count + kBlockRecords - 1) / kBlockRecords);
    for (uint32_t taken; !learning.failed.load(std::memory_order_relaxed) &&
                         (taken = learning.next_block.fetch_add(1, std::memory_order_relaxed)) < blocks;) {
      const uint32_t begin = static_cast<uint32_t>(taken * kBlockRecords);
      const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(begin + kBlockRecords, count));
      if (!hash_block(learning, first, begin, end, block, learning.cells[taken]))
        learning.failed.store(true, std::memory_order_relaxed);
    }
    learning.step->arrive_and_wait();
    // With fewer readers than partitions (threads ran short), a reader fills
    // every partition whose number leaves its own.
    if (!learning.failed.load(std::memory_order_relaxed))
      for (unsigned part = reader; part < partitions_; part += readers)
        for (uint32_t b = 0; b < blocks; ++b) {
          const uint32_t* cells = learning.cells[b];
          add_range(learning.round + cells[part], cells[part + 1] - cells[part], kick_state);
        }
    learning.step->arrive_and_wait();
  }
}

bool OldPathFilter::read_paths(Learning& learning) {
  // The readers wait at the gate until it is known how many could be
  // started, which is how the work is shared out.
  std::atomic<bool> gate{false};
  std::vector<std::thread> others;
  try {
    others.reserve(learning.readers - 1);
    for (unsigned reader = 1; reader < learning.readers; ++reader)
      others.emplace_back([this, &learning, &gate, reader] {
        gate.wait(false);
        learn_as_reader(learning, reader);
      });
  } catch (const std::exception&) {
    // No further thread to be had: those started share the work.
  }
  learning.readers = static_cast<unsigned>(others.size()) + 1;
  learning.step.emplace(learning.readers, Learning::Reset{&learning.next_block});
  gate.store(true);
  gate.notify_all();
  learn_as_reader(learning, 0);
  for (std::thread& reader : others) reader.join();
  return !learning.failed.load(std::memory_order_relaxed);
}

namespace {

// The first record in [begin, end) with the path, kNotHeld, or kUnreadable.
long find_record_between(labels::RecordBlocks& blocks, const char* path, long begin, long end) {
  if (begin >= end) return kNotHeld;
  if (!blocks.skip_to(static_cast<uint64_t>(begin) / labels::kRecordSize)) return kUnreadable;
  const char first = ascii::upper(path[0]);
  const labels::LabelRecord* records = nullptr;
  long count = 0;
  while ((count = blocks.next(records)) > 0) {
    for (long r = 0; r < count; ++r) {
      const long offset = static_cast<long>((blocks.first_index() + static_cast<uint64_t>(r)) * labels::kRecordSize);
      if (offset >= end) return kNotHeld;
      if (ascii::upper(records[r].path[0]) == first && labels::same_path_ignoring_case(records[r].path, path))
        return offset;
    }
  }
  return count < 0 ? kUnreadable : kNotHeld;
}

}  // namespace

long find_record_circular(FILE* input, const char* path, long from) {
  labels::RecordBlocks blocks;
  blocks.read_snapshot(input);
  long found = find_record_between(blocks, path, from, std::numeric_limits<long>::max());
  if (found != kNotHeld) return found;
  return find_record_between(blocks, path, 0, from);
}

}  // namespace sorvik
