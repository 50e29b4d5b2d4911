// Which paths the old label file may hold, learnt in one pass before the
// walk.  Most visited files of a station that gained files have no old
// record, and finding that out by reading the whole old file for each of
// them made a rebuild cost files times records.  A filter over the paths,
// folded as the lookup compares them (a to z in either case), answers
// "certainly not there" at once; "perhaps" still goes to the exact lookup,
// so a false answer costs time, never a wrong record.
//
// Each false "perhaps" costs a read of the whole old file, as much as the
// learning pass itself, so the filter spends its memory where it buys the
// fewest of them: a table of 16-bit fingerprints, four to a 64-bit bucket,
// each path in one of two buckets (moving others aside to make room, as a
// cuckoo does), about one false "perhaps" in 8,000 absent paths at 17.4
// bits per record.  A Bloom filter of the same size answered falsely about
// one time in 400 to 1,000.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sorvik {

class OldPathFilter {
 public:
  // Reads the label file from its start to its end in large blocks, by
  // several readers at once where the file is large, and leaves the stream
  // at its start.  buckets 0 sizes the table for the records found; tests
  // pass a tiny size, which overflows and so has every lookup confirmed.
  // readers 0 chooses their number by the file's size; tests choose it.
  // False on a read error.
  bool learn(FILE* input, size_t buckets = 0, unsigned readers = 0);

  // False only when no record of the old file has this path.
  bool may_hold(const char* path) const;

  // The file's length in whole records' bytes, as learnt.
  uint64_t whole_records_end() const { return whole_end_; }

 private:
  struct BlockDeleter {
    void operator()(unsigned char* block) const;
  };
  struct Learning;

  std::vector<uint64_t> buckets_;  // four fingerprints each, 0 for a free slot
  uint64_t partitions_ = 1;        // one for each reader that learnt the file
  uint64_t partition_size_ = 1;    // buckets in each
  uint64_t whole_end_ = 0;
  // A path found no place: the table no longer tells absent paths from
  // present ones, and every lookup is answered "perhaps".
  std::atomic<bool> overflowed_{false};

  uint64_t partition_of(uint64_t hash) const;
  uint64_t first_bucket(uint64_t hash) const;
  uint64_t other_bucket(uint64_t bucket, uint16_t fingerprint) const;
  bool holds(uint64_t hash) const;
  // kick_state, the reader's own, chooses which fingerprint moves aside.
  void add(uint64_t hash, uint32_t& kick_state);
  void add_range(const uint64_t* hashes, size_t count, uint32_t& kick_state);
  bool read_paths(Learning& learning);
  void learn_as_reader(Learning& learning, unsigned reader);
  bool hash_block(Learning& learning, uint64_t first, uint32_t begin, uint32_t end, unsigned char* block,
                  uint32_t* cells) const;
};

// Where the circular lookup from `from` (a multiple of 128) meets the path
// in the old label file's snapshot `input`: the offset of the first record
// with it at or after `from`, else of the first one before it; the path
// compared as the lookup compares.  Read in large blocks as the label
// scans read (labels::RecordBlocks over the snapshot), leaving the stream's
// position and indicators as they were.  kNotHeld when no record has the
// path, kUnreadable on a read error.
constexpr long kNotHeld = -1;
constexpr long kUnreadable = -2;
long find_record_circular(FILE* input, const char* path, long from);

}  // namespace sorvik
