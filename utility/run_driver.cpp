#include "utility/run_driver.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "labels/label_file.h"
#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/clock.h"
#include "utility/edit_field.h"
#include "utility/frame.h"
#include "utility/information_options.h"
#include "utility/label_merge.h"
#include "utility/old_path_filter.h"
#include "utility/sorvik_config.h"

namespace sorvik {

namespace {

constexpr const char* kNewFileName = "YAPPLBL.TMP";
constexpr const char* kOldFileName = "YAPPLBL.OLD";
constexpr const char* kFilePattern = "*.*";
// The label directory (at most 80 characters) and a file name.
constexpr size_t kLabelPathSize = kLabelDirectoryMax + 16;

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
// read now must not be emptied by the creation.
FILE* open_label_file(const char* path) {
  FILE* input = labels::open_for_reading(path);
  if (input == nullptr) {
    uint8_t attributes = 0;
    if (dos::get_attributes(path, &attributes)) return nullptr;
    FILE* created = dos::open_file(path, "wb");
    if (created == nullptr) return nullptr;
    bool closed = std::fclose(created) == 0;
    if (!closed) return nullptr;
    input = labels::open_for_reading(path);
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
// one when the move fails.
bool replace_label_file(const char* label_directory, const char* label_path) {
  char old_path[kLabelPathSize];
  std::snprintf(old_path, sizeof old_path, "%s%s", label_directory, kOldFileName);
  dos::delete_file(old_path);                 // none there yet is fine
  dos::link_or_copy_file(label_path, old_path);  // the backup is best effort
  return dos::replace_file(kNewFileName, label_path);
}

struct ConsoleSession {
  ConsoleSession() : refusal(console::open_console()) {}
  ~ConsoleSession() { console::close_console(); }
  std::string refusal;  // why the terminal cannot show the screen; "" when it can
};

constexpr int kFailed = 1;

int run(int argc, char** argv) {
  int exit_status = 0;
  const int32_t start_time = dos::clock_seconds();

  console::clear_screen();
  write_banner();

  SorvikConfig config;
  switch (read_config(kConfigFileName, config)) {
    case ConfigStatus::Ok:
      break;
    case ConfigStatus::CannotOpen:
      console::std_printf("Error: Unable to open SORVIK.INI file.\n\n");
      return kFailed;
    case ConfigStatus::BadContent:
      console::std_printf("Error while reading SORVIK.INI file.\n\n");
      return kFailed;
  }

  char label_path[kLabelPathSize];
  std::snprintf(label_path, sizeof label_path, "%s%s", config.label_directory, labels::kLabelFileName);

  draw_frame(kFrameLeft, kFrameTop, kFrameRight, kFrameBottom, kFrameColour);
  console::move_cursor(kHelpCursorColumn, kHelpCursorRow);

  OperatorFlags flags;
  if (argc > 1) {
    write_help_box();
    if (ascii::equal_ignoring_case(argv[1], "/NEW")) {
      flags.ask_new = true;
    } else if (ascii::equal_ignoring_case(argv[1], "/ALL")) {
      flags.ask_all = true;
    } else {
      console::std_printf("\n\n\n        Invalid command: %s\n\a", argv[1]);
      return kFailed;
    }
  }

  console::set_window(kDisplayLeft, kDisplayTop, kDisplayRight, kDisplayBottom);

  FILE* input = open_label_file(label_path);
  if (input == nullptr) {
    console::std_printf("Error: Unable to open %s\n", label_path);
    return kFailed;
  }
  FILE* output = dos::open_file(kNewFileName, "wb");
  if (output == nullptr) {
    std::fclose(input);
    console::std_printf("Error: Unable to open %s\n", kNewFileName);
    return kFailed;
  }
  std::setvbuf(output, g_output_buffer, _IOFBF, sizeof g_output_buffer);

  MergeRun merge;
  merge.input = input;
  merge.output = output;
  merge.start_time = start_time;
  merge.default_label = config.default_label;
  merge.flags = &flags;
  OldPathFilter old_paths;
  merge.filter = &old_paths;
  MergeStatus status = old_paths.learn(input) ? MergeStatus::Ok : MergeStatus::ReadError;
  for (const std::string& directory : config.directories) {
    if (status != MergeStatus::Ok) break;
    status = walk_directory(merge, directory.c_str(), kFilePattern);
  }

  std::fclose(input);
  if (status != MergeStatus::Ok) {
    std::fclose(output);
    report_merge_failure(status, merge);
    return kFailed;
  }
  if (!finish_output(output)) {
    report_merge_failure(MergeStatus::WriteError, merge);
    return kFailed;
  }

  if (!replace_label_file(config.label_directory, label_path)) {
    console::std_printf("Error: Unable to move YAPPLBL.TMP to %s\n", label_path);
    exit_status = kFailed;
  }
  if (exit_status == 0) console::write_text("\n\r  All done.\n");

  console::set_window(1, 1, console::kColumns, console::kRows);
  console::std_printf("%s", kClosingText);
  return exit_status;
}

}  // namespace

int run_sorvik(int argc, char** argv) {
  if (answer_information_option(argc, argv, stdout)) return 0;
  ConsoleSession session;
  if (!session.refusal.empty()) {
    std::fprintf(stderr, "sorvik: %s\n", session.refusal.c_str());
    return kFailed;
  }
  return run(argc, argv);
}

}  // namespace sorvik
