// The journal YAPPLBL.JNL beside the label file: the records LABEL stored
// while a rebuild was running, in the order they were stored.  A rebuild
// reads the old label file once, at its start, and may then take an hour
// with the operator; at its commit it takes these records in, so that no
// label a user was told was set is lost.  The rebuild empties the journal
// when it reads the old file and again when it commits, so it holds no more
// than one rebuild's worth.  Written and emptied only under the Writer slot.
#pragma once

#include "labels/label_file.h"

namespace labels {

constexpr const char* kJournalFileName = "YAPPLBL.JNL";

// Appends one record and puts it on the disk; false when it could not.
bool append_to_journal(const char* journal_path, const LabelRecord& record);
// Leaves no record in the journal: true when it is empty or missing
// afterwards.
bool empty_journal(const char* journal_path);

}  // namespace labels
