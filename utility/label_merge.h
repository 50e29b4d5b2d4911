// The rebuild's walk and merge: every ordinary file and every subdirectory
// below a configured directory, depth first in the order DOS lists them,
// gets exactly one record in the new label file: the old record carried
// over (or changed by the operator), or a new one.  Old records whose paths
// the walk does not reach are not written, so vanished files drop out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/directory_identity.h"

#include "labels/label_file.h"
#include "utility/edit_field.h"
#include "utility/merge_cursor.h"

namespace sorvik {

// The operator's edit field: screen column 12, row 6 (where the " Label: "
// line puts the label), 39 cells, no options, white on magenta.
constexpr int kFieldColumn = 12;
constexpr int kFieldRow = 6;
constexpr int kFieldWidth = labels::kLabelWidth;
constexpr uint8_t kFieldColour = 0x5F;

// What the run did, for the summary line of a run without a terminal.
struct MergeCounts {
  long folders = 0;  // directories walked, the configured ones included
  long kept = 0;     // old records carried over as they were
  long added = 0;    // records of paths that had none
  long changed = 0;  // old records given a new label (by the operator or a LABEL)
  long dropped = 0;  // old records of paths the walk did not reach
};

// A path as the label file's readers compare it: letters a to z folded.
std::string folded_path(const char* path);

// What the walk shares with the run driver for the whole run.
struct MergeRun {
  // The old label file, looked up circularly, with the filter of the paths
  // it may hold.
  MergeCursor old_file;
  FILE* output = nullptr;  // YAPPLBL.TMP
  int32_t start_time = 0;  // stamped on every record created or changed
  // The default label is also the edit buffer, so what the operator enters
  // for one file is proposed for the next.  kLabelSize bytes.
  char* default_label = nullptr;
  OperatorFlags* flags = nullptr;  // /NEW and /ALL; F10 in the field clears both
  // --diz: the description a new file gives itself (an archive's
  // FILE_ID.DIZ), empty when none; without it new files get the default.
  std::string (*describe)(const char* dos_path) = nullptr;
  // One record buffer for every read and every write (MergeCursor says
  // why).  Only path, label and stamp are ever set; the other bytes keep
  // what the last read left, as the stored files have always carried them.
  labels::LabelRecord record{};
  // The directory that could not be read, for the message.
  char unreadable_directory[labels::kPathSize + 8] = {};

  // The configured directory being walked: one that cannot be read is named
  // in a warning, where a folder below it may pass in silence.
  const char* current_root = nullptr;

  // Every configured directory that exists: the walk follows no directory
  // link to a place outside all of them.
  std::vector<dos::DirectoryIdentity> roots;
  // The directories walked below the current configured one: a link loop or
  // a bind mount would otherwise take the walk through one directory twice.
  std::set<std::pair<uint64_t, uint64_t>> entered;
  // Paths (folded) whose label the operator set in this run: a LABEL stored
  // meanwhile does not overrule them at the commit.
  std::set<std::string> operator_edited;
  // Per record of the old file: carried over by the walk.
  std::vector<bool> carried;
  MergeCounts counts;
};

enum class MergeStatus { Ok, ReadError, WriteError, DirectoryError };

// One configured directory (ending in a backslash) and its tree.  A
// directory that does not exist, is no directory or cannot be read, the
// configured one or one that its walk lists, stops the rebuild when the old
// label file has descriptions below it, which the rebuild would otherwise
// drop; without any it is left out with a warning.
MergeStatus walk_root(MergeRun& run, const char* root);
// Whether walking these configured directories one after the other writes
// the records below any one folder together: not when one of them lies
// within another (or is named twice), whose tree is then walked twice.
bool walk_keeps_folders_together(const std::vector<std::string>& roots);
// A directory ends in a backslash; pattern is "*.*" in every call.  Visits
// the directory's files, then each subdirectory's own record followed by its
// tree.  A directory already walked below the current configured one (a
// link loop, a bind mount), or reached by a link to a place outside every
// configured directory, is not walked again: only its own record is written.
MergeStatus walk_directory(MergeRun& run, const char* directory, const char* pattern);
// The directory's ordinary files that match the pattern; the names of its
// subdirectories that the walk enters are added to `subdirectories`, and
// whether each is reached through a link to `linked`.
MergeStatus label_directory_files(MergeRun& run, const char* directory, const char* pattern,
                                  std::vector<std::string>& subdirectories, std::vector<bool>& linked);
// Shows the path, finds its old record, decides, asks where the flags say
// so, and writes one record.
MergeStatus merge_file(MergeRun& run, const char* visited_path);

// The message of a failed merge on the standard output (nothing for Ok).
void report_merge_failure(MergeStatus status, const MergeRun& run);

}  // namespace sorvik
