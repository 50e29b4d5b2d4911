// Which paths the old label file may hold, learnt in one pass before the
// walk.  Most visited files of a station that gained files have no old
// record, and finding that out by reading the whole old file for each of
// them made a rebuild cost files times records.  A Bloom filter over the
// paths, folded as the lookup compares them (a to z in either case), answers
// "certainly not there" at once; "perhaps" still goes to the exact lookup,
// so a false answer costs time, never a wrong record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace sorvik {

class OldPathFilter {
 public:
  // Bits per record of the old file: two bytes of memory per record, about
  // one false "perhaps" in a thousand lookups of absent paths.
  static constexpr size_t kBitsPerRecord = 16;

  // Reads the label file from its start to its end in large blocks and
  // leaves it at its start.  bits 0 sizes the filter for the records found;
  // tests pass a tiny size to have every lookup confirmed.  False on a read
  // error (the stream's error indicator is then set).
  bool learn(FILE* input, size_t bits = 0);

  // False only when no record of the old file has this path.
  bool may_hold(const char* path) const;

  // The file's length in whole records' bytes, as learnt.
  uint64_t whole_records_end() const { return whole_end_; }

 private:
  std::vector<uint64_t> words_;  // blocks of kBlockWords words
  uint64_t block_count_ = 0;
  uint64_t whole_end_ = 0;

  const uint64_t* block_of(uint64_t hash) const;
  void add(uint64_t hash);
  bool read_paths(FILE* input);
};

// Where the circular lookup from `from` (a multiple of 128) meets the path:
// the offset of the first record with it at or after `from`, else of the
// first one before it; the path compared as the lookup compares.  Read in
// large blocks; the stream's position is then undefined.  kNotHeld when no
// record has the path, kUnreadable on a read error, which the stream's
// indicator then shows.
constexpr long kNotHeld = -1;
constexpr long kUnreadable = -2;
long find_record_circular(FILE* input, const char* path, long from);

}  // namespace sorvik
