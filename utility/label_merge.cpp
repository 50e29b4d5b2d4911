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

// The lookup goes back to the start for its second pass; the lines are shown
// again then, with the label of the last record read.
class ShowOnRewind : public labels::LookupObserver {
 public:
  explicit ShowOnRewind(const char* visited_path) : visited_path_(visited_path) {}
  void rewound(FILE*, const labels::LabelRecord& record) override { show(visited_path_, record); }

 private:
  const char* visited_path_;
};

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

// What the lookup's pass from where it stands to the end leaves behind: the
// stream at the end and the record buffer holding what the last reads left
// in it (the last whole record, overlaid by a trailing piece).  Only the
// last reads of a pass leave a trace: the first time they are made, and what
// they left is kept for every later pass, which then reads nothing.
void pass_to_end(MergeRun& run) {
  const long whole_end = static_cast<long>(run.filter->whole_records_end());
  if (run.at_end) return;  // a pass from the end reads nothing
  const long position = std::ftell(run.input);
  if (run.end_record_known && position >= 0 && position < whole_end) {
    run.record = run.end_record;
    run.at_end = true;
    return;
  }
  const long last = whole_end >= labels::kRecordSize ? whole_end - labels::kRecordSize : 0;
  if (position < last) std::fseek(run.input, last, SEEK_SET);
  while (labels::read_record(run.input, run.record)) {
  }
  // Without a whole record a pass leaves the bytes it found on whatever the
  // buffer held: that is read again every time.
  if (whole_end > 0 && position < whole_end && !std::ferror(run.input)) {
    run.end_record = run.record;
    run.end_record_known = true;
  }
}

// What the circular lookup of a path the old file does not hold leaves
// behind, without its two passes over the whole file: both passes end as
// pass_to_end tells, and the lines are shown again at the return to the
// start in between.
void pass_over_missing(MergeRun& run, const char* visited_path) {
  pass_to_end(run);
  show(visited_path, run.record);
  if (run.end_record_known) {
    run.record = run.end_record;
    run.at_end = true;
    return;
  }
  std::rewind(run.input);
  run.at_end = false;
  pass_to_end(run);
}

// Stops a lookup that has not met its record among the next few, before it
// goes back to the start: a file whose record the old file holds in walk
// order is found there, and any other is better found, or not, by one quick
// read than by the lookup's slow passes.
class StopFarLookup : public labels::LookupObserver {
 public:
  struct Stopped {};
  void record_read(FILE*, const labels::LabelRecord&) override {
    if (++reads_ > kNearby) throw Stopped{};
  }
  void rewound(FILE*, const labels::LabelRecord&) override { throw Stopped{}; }

 private:
  static constexpr int kNearby = 16;
  int reads_ = 0;
};

// The record right where the file stands, when it is the visited path's:
// what the circular lookup would meet first, at the cost of one record.  In
// a rebuild over an unchanged tree nearly every file's record is there, so
// the filter is not asked at all.  Anything else leaves the file as it was.
// `index`: the record's number.
bool next_record_is(MergeRun& run, const char* visited_path, size_t& index) {
  if (run.at_end) return false;
  const long position = std::ftell(run.input);
  if (position < 0 || position % labels::kRecordSize != 0 ||
      static_cast<uint64_t>(position) + labels::kRecordSize > run.filter->whole_records_end())
    return false;
  labels::LabelRecord next;
  if (labels::read_record(run.input, next) && labels::same_path_ignoring_case(next.path, visited_path)) {
    run.record = next;
    index = static_cast<size_t>(position / labels::kRecordSize);
    return true;
  }
  std::clearerr(run.input);
  std::fseek(run.input, position, SEEK_SET);
  return false;
}

// The lookup of a path the filter may hold.  A stopped lookup leaves no
// trace: stream and record buffer are put back, the whole file is searched
// in large blocks in the lookup's order, and the lookup's effects follow
// from where the record was met, if at all.
bool look_up_perhaps(MergeRun& run, const char* visited_path) {
  if (run.at_end) {
    std::fseek(run.input, 0, SEEK_END);
    run.at_end = false;
  }
  const long position = std::ftell(run.input);
  if (position >= 0 && position % labels::kRecordSize == 0) {
    const labels::LabelRecord before = run.record;
    try {
      StopFarLookup near;
      return labels::lookup_circular(run.input, visited_path, run.record, &near);
    } catch (const StopFarLookup::Stopped&) {
      run.record = before;
      std::clearerr(run.input);
    }
    const long met = find_record_circular(run.input, visited_path, position);
    std::clearerr(run.input);
    if (met != kUnreadable && std::fseek(run.input, position, SEEK_SET) == 0) {
      if (met == kNotHeld) {
        pass_over_missing(run, visited_path);
        return false;
      }
      if (met < position) {
        // Met after the return to the start.
        pass_to_end(run);
        show(visited_path, run.record);
        run.at_end = false;
      }
      if (std::fseek(run.input, met, SEEK_SET) == 0 && labels::read_record(run.input, run.record)) return true;
    }
    // A read error: the lookup itself meets it, or gets over it.
    std::clearerr(run.input);
    std::fseek(run.input, position, SEEK_SET);
  }
  ShowOnRewind observer(visited_path);
  return labels::lookup_circular(run.input, visited_path, run.record, &observer);
}

// Whether the old label file holds a record below the directory (a path
// that begins with it, a to z in either case).  The file's position, which
// the circular lookup lives on, is kept; a file that cannot be read counts
// as holding one.
bool has_records_below(FILE* input, const char* directory) {
  long position = std::ftell(input);
  if (position < 0 || std::fseek(input, 0, SEEK_SET) != 0) return true;
  labels::LabelRecord record;  // not the run's buffer, whose bytes carry over
  bool found = false;
  while (!found && labels::read_record(input, record))
    found = ascii::starts_with_ignoring_case({record.path, strnlen(record.path, labels::kPathSize)}, directory);
  if (std::ferror(input)) found = true;
  std::clearerr(input);
  if (std::fseek(input, position, SEEK_SET) != 0) found = true;
  return found;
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
  if (!has_records_below(run.input, directory)) {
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
  if (has_records_below(run.input, directory)) {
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
  bool found = false, near = false;
  size_t index = 0;
  if (run.filter && next_record_is(run, visited_path, index)) {
    found = near = true;
  } else if (run.filter && !run.filter->may_hold(visited_path)) {
    pass_over_missing(run, visited_path);
  } else if (run.filter) {
    found = look_up_perhaps(run, visited_path);
  } else {
    ShowOnRewind observer(visited_path);
    found = labels::lookup_circular(run.input, visited_path, run.record, &observer);
  }
  if (!near && std::ferror(run.input)) return MergeStatus::ReadError;

  if (found) {
    if (!near) {
      long end = std::ftell(run.input);
      index = end >= labels::kRecordSize ? static_cast<size_t>(end / labels::kRecordSize - 1) : 0;
    }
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
