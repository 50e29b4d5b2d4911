// The rebuild's lookups in the old label file.  Each visited path is looked
// up circularly from where the lookup of the one before stopped, and the
// records written keep the bytes those lookups leave in the record buffer,
// so the output depends on the whole history of lookups.  The quick ways
// (the record right where the file stands, the filter's certain no, the
// search in large blocks) must end exactly where the plain lookup would.
//
// The invariant, which every lookup here keeps and nothing outside touches:
// the place where the plain circular lookup would stand is the stream's
// position, or, when `at_end_` is set, the end of the file though the
// stream stands elsewhere (set only after a miss the filter answered); and
// once `end_record_known_` is set, `end_record_` is what a pass from any
// place before the end leaves in the record buffer.
#pragma once

#include <cstddef>
#include <cstdio>

#include "labels/label_file.h"
#include "utility/old_path_filter.h"

namespace sorvik {

class MergeCursor {
 public:
  // Shows the lines of a path at the lookup's return to the start, with the
  // record buffer as it then is.
  using Shown = void (*)(const char* path, const labels::LabelRecord& record);

  // The old label file (a snapshot), standing at its start.
  void read(FILE* input) { input_ = input; }
  FILE* input() const { return input_; }
  // The paths the file may hold, learnt once; without it every path is
  // looked up in the file.
  void use_filter(const OldPathFilter* filter) { filter_ = filter; }

  enum class Lookup { Found, Missing, ReadError };
  // The circular lookup of `path`, as the plain one ends: on Found the
  // record in `record` and its number in `index`; on Missing `record` as
  // the two passes leave it.
  Lookup look_up(const char* path, labels::LabelRecord& record, Shown shown, size_t& index);

  // Whether the old file holds a record below the directory (a path that
  // begins with it, a to z in either case), the lookup's place kept; a file
  // that cannot be read counts as holding one.
  bool holds_below(const char* directory);

 private:
  void pass_to_end(labels::LabelRecord& record);
  void pass_over_missing(const char* path, labels::LabelRecord& record, Shown shown);
  bool next_record_is(const char* path, labels::LabelRecord& record, size_t& index);
  bool look_up_perhaps(const char* path, labels::LabelRecord& record, Shown shown);

  FILE* input_ = nullptr;
  const OldPathFilter* filter_ = nullptr;
  labels::LabelRecord end_record_{};
  bool end_record_known_ = false;
  bool at_end_ = false;
};

}  // namespace sorvik
