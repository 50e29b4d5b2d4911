// The end of a rebuild: the LABELs that users stored while the walk ran are
// taken into the new file, under the Writer slot, just before it replaces the
// label file.
#pragma once

#include <cstdio>
#include <set>
#include <string>

#include "utility/label_merge.h"

namespace sorvik {

// Applies the journal's records to the new file (open for update, any
// position): the last record stored for a path replaces the label and stamp
// of every record of that path in the new file, or is appended when the new
// file has none, except for the paths the operator set in this run, whose
// text stands.  A missing journal holds nothing.  False on a read or write
// error of either file.
bool take_in_journal(FILE* output, const char* journal_path, const std::set<std::string>& operator_edited,
                     MergeCounts& counts);

}  // namespace sorvik
