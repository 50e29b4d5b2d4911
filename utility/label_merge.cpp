#include "utility/label_merge.h"

#include <cstring>
#include <string>
#include <vector>

#include "labels/record_path.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "utility/shown_paths.h"

namespace sorvik {

namespace {

// A stored path has 79 characters and a zero byte; anything longer could
// never be looked up again, so the walk leaves it out with its subtree.
constexpr size_t kPathMax = labels::kPathSize - 1;
// A directory plus "*.*" (the directory is at most kPathMax - 1 long here).
constexpr size_t kSearchSize = labels::kPathSize + 8;

// Ordinary files match every search; hidden and system entries none of
// these.
constexpr uint8_t kSearchFilesAndDirectories = dos::kAttrDirectory;

// Two lines of the display area: the path being merged and the label that
// the record buffer holds at that moment.
void show(const char* visited_path, const labels::LabelRecord& record) {
  // Formatting two lines per entry is a fair part of a rebuild's time.
  if (!console::screen_shown()) return;
  console::move_cursor(2, 2);
  console::write_text(" Ceck: %-65.65s\n\r Label: %-40.40s", visited_path, record.label);
}

// Copies a text of at most 39 characters and its zero byte into the label
// field; the bytes behind the zero stay as they were.
void set_label_text(labels::LabelRecord& record, const char* text) {
  size_t length = strnlen(text, labels::kLabelWidth);
  std::memcpy(record.label, text, length);
  record.label[length] = '\0';
}

void set_path_text(labels::LabelRecord& record, const char* path) {
  size_t length = strnlen(path, kPathMax);
  std::memcpy(record.path, path, length);
  record.path[length] = '\0';
}

void new_record(MergeRun& run, const char* visited_path) {
  set_path_text(run.record, visited_path);
  set_label_text(run.record, run.default_label);
  labels::set_record_stamp(run.record, run.start_time);
  console::clear_window();
}

void mark_operator_edit(MergeRun& run, const char* visited_path) {
  run.operator_edited.insert(folded_path(visited_path));
}

void ask_operator(MergeRun& run) {
  edit_field(kFieldColumn, kFieldRow, kFieldWidth, run.default_label, 0, kFieldColour, *run.flags);
}

// The operator reviews a record's label.  A record changes only when the
// buffer then differs from the stored label byte for byte, so Esc keeps a
// record stored blank-padded exactly as it was.
void review_label(MergeRun& run, const char* visited_path) {
  labels::pad_label(run.default_label, run.record.label);
  ask_operator(run);
  if (std::strncmp(run.default_label, run.record.label, labels::kLabelSize) != 0) {
    mark_operator_edit(run, visited_path);
    set_path_text(run.record, visited_path);
    set_label_text(run.record, run.default_label);
    labels::set_record_stamp(run.record, run.start_time);
  }
}

void warn_left_out(const char* directory) {
  console::std_printf("Warning: directory %s not found or not readable, left out.\n", shown_path(directory).c_str());
}

// A search that found nothing: silent for a directory that is missing or
// empty, and for one below the configured directory that cannot be read but
// has nothing in the old label file (a lost+found that only root may enter);
// a configured directory that cannot be read is named as a missing one is;
// a failure for one whose descriptions the rebuild would otherwise drop.
MergeStatus search_failed(MergeRun& run, const dos::DirSearch& search, const char* directory) {
  if (!search.unreadable()) return MergeStatus::Ok;
  if (!run.old_file.holds_below(directory)) {
    if (run.current_root != nullptr && std::strcmp(directory, run.current_root) == 0) warn_left_out(directory);
    return MergeStatus::Ok;
  }
  std::snprintf(run.unreadable_directory, sizeof run.unreadable_directory, "%s", directory);
  return MergeStatus::DirectoryError;
}

// A directory that the walk cannot enter at all (missing, no directory, or
// gone since its parent listed it): the rebuild stops when the old label file
// has descriptions below it, else it goes on without it and says so.
MergeStatus directory_unreachable(MergeRun& run, const char* directory) {
  if (run.old_file.holds_below(directory)) {
    std::snprintf(run.unreadable_directory, sizeof run.unreadable_directory, "%s", directory);
    return MergeStatus::DirectoryError;
  }
  warn_left_out(directory);
  return MergeStatus::Ok;
}

// Whether the walk goes into a directory: once per configured directory's
// walk, and never to a place outside every configured directory.
bool enter_directory(MergeRun& run, const dos::DirectoryIdentity& identity, bool listed) {
  // A walk started without configured directories (walk_directory alone)
  // has no bounds to keep, and a directory that its parent listed lies
  // within its parent's.
  bool inside = run.roots.empty() || listed;
  for (const dos::DirectoryIdentity& root : run.roots) inside = inside || dos::lies_within(identity, root);
  return inside && run.entered.insert({identity.volume, identity.node}).second;
}

}  // namespace

std::string folded_path(const char* path) {
  return ascii::upper_case(std::string_view(path, strnlen(path, labels::kPathSize)));
}

MergeStatus merge_file(MergeRun& run, const char* visited_path) {
  show(visited_path, run.record);
  size_t index = 0;
  const MergeCursor::Lookup lookup = run.old_file.look_up(visited_path, run.record, show, index);
  if (lookup == MergeCursor::Lookup::ReadError) return MergeStatus::ReadError;

  if (lookup == MergeCursor::Lookup::Found) {
    if (index < run.carried.size()) run.carried[index] = true;
    size_t edits = run.operator_edited.size();
    if (run.flags->ask_all) review_label(run, visited_path);
    ++(run.operator_edited.size() == edits ? run.counts.kept : run.counts.changed);
  } else if (run.flags->ask_new) {
    ++run.counts.added;
    // The archive's own description is proposed in the field, which then
    // proposes what the operator accepted to the next file, as always.
    std::string own = run.describe ? run.describe(visited_path) : std::string();
    if (!own.empty()) std::snprintf(run.default_label, labels::kLabelSize, "%s", own.c_str());
    ask_operator(run);
    mark_operator_edit(run, visited_path);
    new_record(run, visited_path);
  } else {
    ++run.counts.added;
    std::string own = run.describe ? run.describe(visited_path) : std::string();
    new_record(run, visited_path);
    if (!own.empty()) set_label_text(run.record, own.c_str());
    if (run.flags->ask_all) review_label(run, visited_path);
  }

  if (std::fwrite(&run.record, sizeof run.record, 1, run.output) != 1 || std::ferror(run.output))
    return MergeStatus::WriteError;
  return MergeStatus::Ok;
}

MergeStatus label_directory_files(MergeRun& run, const char* directory, const char* pattern,
                                  std::vector<std::string>& subdirectories, std::vector<bool>& linked) {
  if (std::strlen(directory) >= kPathMax) return MergeStatus::Ok;  // no name would fit
  char search_pattern[kSearchSize];
  if (std::snprintf(search_pattern, sizeof search_pattern, "%s%s", directory, pattern) >=
      static_cast<int>(sizeof search_pattern))
    return MergeStatus::Ok;

  // One search finds the ordinary files and the directories: the files are
  // merged at once, the directories' names kept for the walk below.
  dos::DirSearch search;
  if (!search.find_first(search_pattern, kSearchFilesAndDirectories, dos::SearchDetail::Names))
    return search_failed(run, search, directory);
  char visited_path[labels::kPathSize];
  while (const dos::DirEntry* entry = search.find_next()) {
    if (!labels::path_in_folder(directory, entry->name, visited_path)) continue;
    if (entry->attributes & dos::kAttrDirectory) {
      // Exactly the directory bit: a directory that is also read-only,
      // hidden, system or archive is left out with everything below it.
      if (entry->attributes == dos::kAttrDirectory && entry->name[0] != '.') {
        subdirectories.push_back(entry->name);
        linked.push_back(entry->link);
      }
      continue;
    }
    MergeStatus status = merge_file(run, visited_path);
    if (status != MergeStatus::Ok) return status;
  }
  return MergeStatus::Ok;
}

bool walk_keeps_folders_together(const std::vector<std::string>& roots) {
  for (size_t i = 0; i < roots.size(); ++i)
    for (size_t j = 0; j < roots.size(); ++j) {
      if (i == j) continue;
      const std::string& a = roots[i];
      const std::string& b = roots[j];
      if (ascii::starts_with_ignoring_case(b, a)) return false;
    }
  return true;
}

MergeStatus walk_root(MergeRun& run, const char* root) {
  run.entered.clear();
  // A configured directory is always inside the walk, also when it could not
  // be told apart before the walk began.
  dos::DirectoryIdentity identity;
  if (dos::identify_directory(root, identity)) {
    bool known = false;
    for (const dos::DirectoryIdentity& other : run.roots) known = known || other.same_directory(identity);
    if (!known) run.roots.push_back(identity);
  }
  run.current_root = root;
  MergeStatus status = walk_directory(run, root, "*.*");
  run.current_root = nullptr;
  return status;
}

namespace {

// `listed`: reached as a subdirectory that its parent listed, not through a
// link, so inside the walk already.
MergeStatus walk_below(MergeRun& run, const char* directory, const char* pattern, bool listed) {
  dos::DirectoryIdentity identity;
  if (!dos::identify_directory(directory, identity, !listed)) return directory_unreachable(run, directory);
  if (!enter_directory(run, identity, listed)) return MergeStatus::Ok;
  ++run.counts.folders;

  std::vector<std::string> subdirectories;
  std::vector<bool> linked;
  MergeStatus status = label_directory_files(run, directory, pattern, subdirectories, linked);
  if (status != MergeStatus::Ok) return status;

  char visited_path[labels::kPathSize];
  char subdirectory[labels::kPathSize + 1];
  for (size_t i = 0; i < subdirectories.size(); ++i) {
    // label_directory_files kept only the names that fit.
    labels::path_in_folder(directory, subdirectories[i], visited_path);
    status = merge_file(run, visited_path);
    if (status != MergeStatus::Ok) return status;
    std::snprintf(subdirectory, sizeof subdirectory, "%s\\", visited_path);
    status = walk_below(run, subdirectory, pattern, !linked[i]);
    if (status != MergeStatus::Ok) return status;
  }
  // Memory stays flat in the size of the tree.
  dos::release_directory_listing(directory);
  return MergeStatus::Ok;
}

}  // namespace

MergeStatus walk_directory(MergeRun& run, const char* directory, const char* pattern) {
  return walk_below(run, directory, pattern, false);
}

void report_merge_failure(MergeStatus status, const MergeRun& run) {
  switch (status) {
    case MergeStatus::Ok:
      break;
    case MergeStatus::ReadError:
      console::std_printf("Error while reading YAPPLBL.SYS, operation aborted.\n\n");
      break;
    case MergeStatus::WriteError:
      console::std_printf("Error while writing the output file YAPPLBL.TMP, operation aborted.\n\n");
      break;
    case MergeStatus::DirectoryError:
      console::std_printf("Error while reading directory %s, operation aborted.\n\n",
                          shown_path(run.unreadable_directory).c_str());
      break;
  }
}

}  // namespace sorvik
