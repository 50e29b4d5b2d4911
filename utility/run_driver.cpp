#include "utility/run_driver.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "labels/in_place.h"
#include "labels/label_file.h"
#include "labels/label_journal.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/directory_identity.h"
#include "platform/dos_files.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/run_as.h"
#include "platform/station_config.h"
#include "utility/archive_descriptions.h"
#include "utility/description_import.h"
#include "utility/edit_field.h"
#include "utility/frame.h"
#include "utility/information_options.h"
#include "utility/label_check.h"
#include "utility/label_commit.h"
#include "utility/label_export.h"
#include "utility/label_merge.h"
#include "utility/long_options.h"
#include "utility/old_path_filter.h"
#include "utility/shared_files.h"
#include "utility/shown_paths.h"
#include "utility/sorvik_config.h"

namespace sorvik {

namespace {

constexpr const char* kNewFileName = "YAPPLBL.TMP";
constexpr const char* kOldFileName = "YAPPLBL.OLD";

// Code page 437 double-line box characters.
constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';

constexpr int kBannerWidth = 45;
constexpr char kBannerLine1[] = "     Sorvik  -  label file maintenance       ";
constexpr char kBannerLine2[] = "     for the Brimlo file area, by tarnwick   ";
static_assert(sizeof kBannerLine1 == kBannerWidth + 1 && sizeof kBannerLine2 == kBannerWidth + 1);

constexpr int kHelpWidth = 63;
constexpr char kHelpText[] = "    ESC Not change       ENTER change        F10 autoset       ";
static_assert(sizeof kHelpText == kHelpWidth + 1);

constexpr char kClosingText[] =
    "\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n                        Tnx for use sorvik by tarnwick\n";

// The frame and the windows, in screen columns and rows from 1 (the frame's
// corners from 0).
constexpr int kFrameLeft = 2, kFrameTop = 2, kFrameRight = 78, kFrameBottom = 11;
constexpr uint8_t kFrameColour = 0x1F;
constexpr int kHelpCursorColumn = 1, kHelpCursorRow = 8;
constexpr int kDisplayLeft = 4, kDisplayTop = 4, kDisplayRight = 77, kDisplayBottom = 7;

// The old label file is read through a 16 KB buffer, as the merge's speed
// depends on sequential reads.
char g_input_buffer[labels::kSorvikReadBuffer];
// The new file is written in large pieces: one write per 512 records
// rather than per 32.
char g_output_buffer[512 * labels::kRecordSize];

// One line of a box: corner, width times the bar, corner.
void box_line(char* out, char left, char bar, char right, int width) {
  out[0] = left;
  std::memset(out + 1, bar, static_cast<size_t>(width));
  out[width + 1] = right;
  out[width + 2] = '\0';
}

void write_banner() {
  char bar[kBannerWidth + 3];
  for (int i = 0; i < 14; ++i) console::std_printf("\n");
  box_line(bar, kDoubleTopLeft, kDoubleHorizontal, kDoubleTopRight, kBannerWidth);
  console::std_printf("              %s\n", bar);
  console::std_printf("              %c%s%c\n", kDoubleVertical, kBannerLine1, kDoubleVertical);
  console::std_printf("              %c%s%c\n", kDoubleVertical, kBannerLine2, kDoubleVertical);
  box_line(bar, kDoubleBottomLeft, kDoubleHorizontal, kDoubleBottomRight, kBannerWidth);
  console::std_printf("              %s\n", bar);
  console::std_printf("                    Sorvik /ALL change all label manual\n");
  console::std_printf("                    Sorvik /NEW change only new file manual\n");
  console::std_printf("\n");
}

// Written at the frame's last interior row: each line end on that row
// scrolls the window, which leaves the box three rows higher.
void write_help_box() {
  char bar[kHelpWidth + 3];
  box_line(bar, kDoubleTopLeft, kDoubleHorizontal, kDoubleTopRight, kHelpWidth);
  console::write_text("    %s\n\r", bar);
  console::write_text("    %c%s%c\n\r", kDoubleVertical, kHelpText, kDoubleVertical);
  box_line(bar, kDoubleBottomLeft, kDoubleHorizontal, kDoubleBottomRight, kHelpWidth);
  console::write_text("    %s\n\r", bar);
}

// The label file, created empty when there is none yet, open for reading
// through the large buffer.  nullptr when it can be neither opened nor
// created.  Only a missing file is created: one that exists but cannot be
// read now must not be emptied by the creation.  It stays open for the
// whole walk while LABELs replace it: a snapshot.
FILE* open_label_file(const char* path) {
  FILE* input = dos::open_snapshot(path);
  if (input == nullptr) {
    uint8_t attributes = 0;
    if (dos::get_attributes(path, &attributes)) return nullptr;
    FILE* created = dos::open_file(path, "wb");
    if (created == nullptr) return nullptr;
    bool closed = std::fclose(created) == 0;
    if (!closed) return nullptr;
    input = dos::open_snapshot(path);
    if (input == nullptr) return nullptr;
  }
  std::setvbuf(input, g_input_buffer, _IOFBF, sizeof g_input_buffer);
  return input;
}

// The new file must be whole and on the disk before it may replace the label
// file: a failure here is reported like a failed write.
bool finish_output(FILE* output) {
  bool flushed = dos::flush_to_disk(output);
  bool closed = std::fclose(output) == 0;
  return flushed && closed;
}

// Keeps the previous label file as YAPPLBL.OLD and moves the new file into
// its place.  YAPPLBL.SYS is never taken away first: YAPPLBL.OLD is made as
// a second name (or a copy) of it, and the new file then replaces it in one
// step, so that the label directory always holds a whole label file, the old
// one when the move fails.  Without a previous label file there is nothing
// to keep, and an older YAPPLBL.OLD stays as it is.
bool replace_label_file(const char* label_directory, const char* label_path, bool keep_previous) {
  char old_path[kLabelPathSize];
  std::snprintf(old_path, sizeof old_path, "%s%s", label_directory, kOldFileName);
  if (keep_previous) {
    dos::delete_file(old_path);                    // none there yet is fine
    dos::link_or_copy_file(label_path, old_path);  // the backup is best effort
  }
  return dos::replace_file(kNewFileName, label_path);
}


// How long a starting sorvik lets a LABEL's one-moment look at the Rebuild
// slot pass before it decides that another rebuild runs.
constexpr int kRebuildWaitMs = 500;
// Writers hold the lock for one short step each; many may be queued.
constexpr int kCommitWaitMs = 15000;

// The one line a run without a terminal (from cron) ends with.  On the
// standard error: the standard output carries the screen's own text only.
void write_summary(const MergeCounts& counts) {
  std::fprintf(stderr, "sorvik: %ld folders walked, %ld records kept, %ld new, %ld dropped, %ld changed\n",
               counts.folders, counts.kept, counts.added, counts.dropped, counts.changed);
}

struct ConsoleSession {
  ConsoleSession() : refusal(console::open_console()) {}
  ~ConsoleSession() { console::close_console(); }
  std::string refusal;  // why the terminal cannot show the screen; "" when it can
};

constexpr int kFailed = 1;

// False, with the reason on the screen, when SORVIK.INI cannot be used.
bool read_configuration(SorvikConfig& config) {
  switch (read_config(kConfigFileName, config)) {
    case ConfigStatus::Ok:
      return true;
    case ConfigStatus::CannotOpen:
      console::std_printf("Error: Unable to open %s file.\n\n", shown_path(kConfigFileName).c_str());
      return false;
    case ConfigStatus::BadContent:
      console::std_printf("Error while reading %s file.\n\n", shown_path(kConfigFileName).c_str());
      return false;
  }
  return false;
}

// Root's files in the label directory or beside YAPPLBL.TMP would lock the
// station's own user out of the next LABEL: such a run is refused before it
// makes any.
bool run_by_station_owner(const SorvikConfig& config) {
  for (const char* directory : {config.label_directory, "."}) {
    std::string owner = dos::owner_to_run_as(directory);
    if (owner.empty()) continue;
    console::std_printf("Error: %s belongs to %s: run sorvik as %s, so that the files it makes there stay %s's.\n\n",
                        shown_path(directory).c_str(), owner.c_str(), owner.c_str(), owner.c_str());
    return false;
  }
  return true;
}

// /NEW or /ALL, with the help box for the edit field; false for any other
// word.
bool read_operator_option(const char* word, OperatorFlags& flags) {
  write_help_box();
  if (ascii::equal_ignoring_case(word, "/NEW")) {
    flags.ask_new = true;
  } else if (ascii::equal_ignoring_case(word, "/ALL")) {
    flags.ask_all = true;
  } else {
    console::std_printf("\n\n\n        Invalid command: %s\n\a", word);
    return false;
  }
  return true;
}

// One rebuild at a time: a second one would share YAPPLBL.TMP.  Taken
// before the run touches any file of the rebuild, held to its end.
bool lock_out_other_rebuilds(const SorvikConfig& config, const SharedFiles& files, dos::FileLock& rebuild,
                             dos::FileLock& own_new_file) {
  if (!rebuild.acquire(files.lock, dos::LockSlot::Rebuild, kRebuildWaitMs)) {
    // A lock file that cannot even be made means a label directory that
    // cannot be used at all.
    uint8_t attributes = 0;
    if (dos::get_attributes(files.lock, &attributes))
      console::std_printf("Error: %s is being rebuilt by another sorvik run.\n\n", shown_path(files.label).c_str());
    else
      console::std_printf("Error: Unable to open %s\n", shown_path(files.label).c_str());
    return false;
  }
  // YAPPLBL.TMP lies in the current directory: when that is known not to be
  // the label directory (whose lock this run holds already), a rebuild of
  // another label directory run from here would share it, so it is guarded
  // there as well.
  dos::DirectoryIdentity label_home, here;
  bool elsewhere = dos::identify_directory(config.label_directory, label_home) &&
                   dos::identify_directory(".", here) && !label_home.same_directory(here);
  if (elsewhere && !own_new_file.acquire(labels::kLockFileName, dos::LockSlot::Rebuild, kRebuildWaitMs)) {
    console::std_printf("Error: %s is in use by another sorvik run.\n\n", shown_path(kNewFileName).c_str());
    return false;
  }
  return true;
}

// The old file as it stands at one moment, taken under the Writer slot (a
// write in place that a LABEL left unfinished is replayed first): from then
// on every LABEL replaces the file whole and goes to the journal as well,
// which starts empty.  nullptr, with the reason on the screen, when it
// cannot be.
FILE* open_old_file_and_start_journal(const SharedFiles& files, dos::FileLock& writer, bool& had_label_file) {
  if (!labels::take_writer_slot(writer, files.label, kCommitWaitMs)) {
    console::std_printf("Error: Unable to open %s\n", shown_path(files.lock).c_str());
    return nullptr;
  }
  uint8_t attributes = 0;
  had_label_file = dos::get_attributes(files.label, &attributes);
  FILE* input = open_label_file(files.label);
  if (input == nullptr) {
    console::std_printf("Error: Unable to open %s\n", shown_path(files.label).c_str());
    return nullptr;
  }
  // A journal left by a rebuild that did not finish holds labels that are in
  // the label file already, perhaps older than what it holds now.
  if (!labels::empty_journal(files.journal)) {
    std::fclose(input);
    console::std_printf("Error: Unable to open %s\n", shown_path(files.journal).c_str());
    return nullptr;
  }
  writer.release();
  return input;
}

// The walk of every configured root into the new file, with the old file's
// paths learnt first; the records of the old file that no walk carried over
// are counted as dropped.
MergeStatus walk_roots(MergeRun& merge, const SorvikConfig& config, OldPathFilter& old_paths) {
  FILE* input = merge.old_file.input();
  if (std::fseek(input, 0, SEEK_END) == 0) {
    long length = std::ftell(input);
    if (length > 0) merge.carried.assign(static_cast<size_t>(length / labels::kRecordSize), false);
  }
  std::rewind(input);
  for (const std::string& directory : config.directories) {
    dos::DirectoryIdentity root;
    if (dos::identify_directory(directory.c_str(), root)) merge.roots.push_back(root);
  }
  merge.old_file.use_filter(&old_paths);
  MergeStatus status = old_paths.learn(input) ? MergeStatus::Ok : MergeStatus::ReadError;
  for (const std::string& directory : config.directories) {
    if (status != MergeStatus::Ok) break;
    status = walk_root(merge, directory.c_str());
  }
  for (bool carried : merge.carried) merge.counts.dropped += carried ? 0 : 1;
  return status;
}

enum class Commit {
  Done,
  Abandoned,   // the label file stays as it was and the new file went
  NotInPlace,  // the move, or putting it on the disk, failed
};

// The commit: short, under the Writer slot, so that no LABEL falls between
// the journal and the move.
Commit commit_new_file(const SorvikConfig& config, const SharedFiles& files, MergeRun& merge, dos::FileLock& writer,
                    bool had_label_file) {
  FILE* output = merge.output;
  auto fail = [&](MergeStatus failure) {
    report_merge_failure(failure, merge);
    dos::delete_file(kNewFileName);
    return Commit::Abandoned;
  };
  if (!labels::take_writer_slot(writer, files.label, kCommitWaitMs)) {
    std::fclose(output);
    dos::delete_file(kNewFileName);
    console::std_printf("Error: Unable to open %s\n", shown_path(files.lock).c_str());
    return Commit::Abandoned;
  }
  // The walk's records come first; the journal's new ones go behind them.
  const long walked = std::ftell(output);
  if (!take_in_journal(output, files.journal, merge.operator_edited, merge.counts)) {
    std::fclose(output);
    return fail(MergeStatus::WriteError);
  }
  if (!finish_output(output)) return fail(MergeStatus::WriteError);
  // No journal of a write in place may outlive the old file.
  if (!labels::settle_before_replacing(writer)) return fail(MergeStatus::WriteError);

  Commit result = Commit::Done;
  if (!replace_label_file(config.label_directory, files.label, had_label_file)) {
    console::std_printf("Error: Unable to move YAPPLBL.TMP to %s\n", shown_path(files.label).c_str());
    result = Commit::NotInPlace;
  } else {
    // A LIST may then read only the listed folder's part of the walk; a
    // mark that could not be written costs a LIST the whole file.
    if (walked > 0 && walk_keeps_folders_together(config.directories))
      labels::remember_walk_order(writer, files.label, static_cast<uint64_t>(walked) / labels::kRecordSize);
    if (!dos::sync_directory_of(files.label)) {
      // In place, but not known to be on the disk: a power cut could still
      // bring the old file back.
      console::std_printf("Error: Unable to put %s on the disk\n", shown_path(files.label).c_str());
      result = Commit::NotInPlace;
    } else {
      labels::empty_journal(files.journal);  // what it held is in the new file
    }
  }
  writer.release();
  return result;
}

// --import, --export and --check: plain lines, no screen, no rebuild.
int run_tool(const LongOptions& options) {
  SorvikConfig config;
  switch (read_config(kConfigFileName, config)) {
    case ConfigStatus::Ok:
      break;
    case ConfigStatus::CannotOpen:
      std::fprintf(stderr, "sorvik: Unable to open %s file.\n", shown_path(kConfigFileName).c_str());
      return kFailed;
    case ConfigStatus::BadContent:
      std::fprintf(stderr, "sorvik: Error while reading %s file.\n", shown_path(kConfigFileName).c_str());
      return kFailed;
  }
  switch (options.tool) {
    case Tool::Import: {
      // As for a rebuild: what root made in the label directory would lock
      // the station's own user out.
      std::string owner = dos::owner_to_run_as(config.label_directory);
      if (!owner.empty()) {
        std::fprintf(stderr, "sorvik: %s belongs to %s: run sorvik as %s, so that the files it makes there stay %s's.\n",
                     shown_path(config.label_directory).c_str(), owner.c_str(), owner.c_str(), owner.c_str());
        return kFailed;
      }
      return run_import(config, options.argument, options.replace);
    }
    case Tool::Export: return run_export(config, options.argument, stdout);
    case Tool::Check: return run_check(config);
    case Tool::Rebuild: break;
  }
  return kFailed;
}

int run(int argc, char** argv, bool diz) {
  const int32_t start_time = dos::clock_seconds();

  console::clear_screen();
  write_banner();
  SorvikConfig config;
  if (!read_configuration(config)) return kFailed;
  if (!run_by_station_owner(config)) return kFailed;
  const SharedFiles files = shared_files_of(config);

  draw_frame(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kFrameColour);
  console::move_cursor(kHelpCursorColumn, kHelpCursorRow);
  OperatorFlags flags;
  if (argc > 1 && !read_operator_option(argv[1], flags)) return kFailed;
  console::set_window(kDisplayLeft, kDisplayTop, kDisplayRight, kDisplayBottom);

  dos::FileLock rebuild, own_new_file, writer;
  if (!lock_out_other_rebuilds(config, files, rebuild, own_new_file)) return kFailed;
  bool had_label_file = false;
  FILE* input = open_old_file_and_start_journal(files, writer, had_label_file);
  if (input == nullptr) return kFailed;
  FILE* output = dos::open_file(kNewFileName, "w+b");
  if (output == nullptr) {
    std::fclose(input);
    console::std_printf("Error: Unable to open %s\n", shown_path(kNewFileName).c_str());
    return kFailed;
  }
  std::setvbuf(output, g_output_buffer, _IOFBF, sizeof g_output_buffer);

  MergeRun merge;
  merge.old_file.read(input);
  merge.output = output;
  merge.start_time = start_time;
  merge.default_label = config.default_label;
  merge.flags = &flags;
  if (diz) merge.describe = archive_description_of;
  OldPathFilter old_paths;
  MergeStatus status = walk_roots(merge, config, old_paths);
  std::fclose(input);
  if (status != MergeStatus::Ok) {
    std::fclose(output);
    report_merge_failure(status, merge);
    dos::delete_file(kNewFileName);
    return kFailed;
  }

  Commit commit = commit_new_file(config, files, merge, writer, had_label_file);
  if (commit == Commit::Abandoned) return kFailed;
  if (commit == Commit::Done) console::write_text("\n\r  All done.\n");
  if (!console::terminal_attached()) write_summary(merge.counts);
  console::set_window(1, 1, console::kColumns, console::kRows);
  console::std_printf("%s", kClosingText);
  return commit == Commit::Done ? 0 : kFailed;
}

// "--config=FILE" or "--config FILE" ahead of the option: the drive table
// and the PG folder come from the station's file, and the run goes on as if
// started in that folder with those drives.  False, with the reason on the
// standard error, when the file cannot serve.
bool take_station_config(std::vector<char*>& args) {
  if (args.size() < 2) return true;
  const std::string first = args[1];
  size_t taken = 1;
  std::string file;
  if (first.starts_with("--config=")) {
    file = first.substr(9);
  } else if (first == "--config" && args.size() > 2) {
    file = args[2];
    taken = 2;
  } else {
    return true;
  }
  std::string pg, error;
  if (file.empty() || !station_config::enter_station(file, pg, error)) {
    std::fprintf(stderr, "sorvik: %s\n", file.empty() ? "--config needs the station's file" : error.c_str());
    return false;
  }
  dos::init_platform();
  show_host_paths(true);
  args.erase(args.begin() + 1, args.begin() + 1 + static_cast<long>(taken));
  return true;
}

}  // namespace

int run_sorvik(int argc, char** argv) {
  if (answer_information_option(argc, argv, stdout)) return 0;
  std::vector<char*> args(argv, argv + argc);
  // --config moves sorvik into the PG folder: the file to import is the one
  // the operator named from where he stood.
  std::vector<std::string> absolute;
  absolute.reserve(args.size());
  for (char*& arg : args) {
    std::string_view word = arg;
    if (!word.starts_with("--import=") || word.size() == 9) continue;
    std::error_code failed;
    std::filesystem::path full = std::filesystem::absolute(std::string(word.substr(9)), failed);
    if (failed) continue;
    absolute.push_back("--import=" + full.string());
    arg = absolute.back().data();
  }
  if (!take_station_config(args)) return kFailed;
  args.push_back(nullptr);
  int count = static_cast<int>(args.size() - 1);
  LongOptions options;
  std::string error;
  if (!take_long_options(count, args.data(), options, error)) {
    std::fprintf(stderr, "sorvik: %s\n", error.c_str());
    return kFailed;
  }
  if (options.diz && !archive_descriptions_available()) {
    std::fprintf(stderr, "sorvik: --diz: this build reads no archives\n");
    return kFailed;
  }
  if (options.tool != Tool::Rebuild) return run_tool(options);
  ConsoleSession session;
  if (!session.refusal.empty()) {
    std::fprintf(stderr, "sorvik: %s\n", session.refusal.c_str());
    return kFailed;
  }
  return run(count, args.data(), options.diz);
}

}  // namespace sorvik
