// The records of one folder's entries, gathered in one pass over the label
// file (or the part of it that can hold them), so that a directory listing costs one pass however many of its
// entries have no record.  Lookups answer exactly what the circular lookup
// would, position by position: the first record of the path met from where
// the previous lookup stopped, going back to the start at most once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "labels/label_file.h"
#include "labels/record_blocks.h"

namespace brimlo {

class FolderLabels {
 public:
  enum class Lookup { Found, Missing, ReadError };

  // Reads the file once and keeps, for every record whose path is the
  // folder's prefix (drive and directories, ending with a backslash) and
  // one name more, the record's number and a hash of its name.  Where the
  // lock file's walk mark says how many records the last rebuild wrote in
  // walk order, the walked records after the folder's own are not read:
  // the pass goes on with those added behind the walk.  A read error fails
  // the pass; the caller may try once more after a rewind.
  bool gather(labels::RecordBlocks& file, const char* prefix, size_t prefix_length);

  // The record of `entry_path` (the prefix and one name), letter case of a
  // to z ignored, read back from the file; the next lookup goes on from
  // just after it, or from the end of the file after a miss.
  Lookup lookup(labels::RecordBlocks& file, const char* entry_path, labels::LabelRecord& record);

 private:
  struct Candidate {
    uint64_t name_hash;
    uint64_t index;
    bool operator<(const Candidate& other) const {
      return name_hash != other.name_hash ? name_hash < other.name_hash : index < other.index;
    }
  };
  std::vector<Candidate> candidates_;  // sorted by hash, then record number
  size_t prefix_length_ = 0;
  uint64_t record_count_ = 0;
  uint64_t position_ = 0;              // record number where the next lookup starts
};

}  // namespace brimlo
