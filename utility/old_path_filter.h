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
  // Bits per record of the old file: about one false "perhaps" in two
  // thousand lookups, two bytes of memory per record.
  static constexpr size_t kBitsPerRecord = 16;

  // Reads the label file from its start to its end in large blocks and
  // leaves it at its start.  bits 0 sizes the filter for the records found;
  // tests pass a tiny size to have every lookup confirmed.  False on a read
  // error (the stream's error indicator is then set).
  bool learn(FILE* input, size_t bits = 0);

  // False only when no record of the old file has this path.
  bool may_hold(const char* path) const;

  // The file's length in whole records' bytes and in all, as learnt.
  uint64_t whole_records_end() const { return whole_end_; }

 private:
  std::vector<uint64_t> words_;
  uint64_t bit_count_ = 0;
  uint64_t whole_end_ = 0;

  void add(uint64_t hash);
  bool read_paths(FILE* input);
};

}  // namespace sorvik
