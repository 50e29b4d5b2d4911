// SORVIK.INI, the utility's configuration: three counted lines, read once at
// start.  Line 1 names the label directory (where YAPPLBL.SYS and
// YAPPLBL.OLD live), line 2 the directories whose trees are walked, line 3
// the default label for files that have none.  Lines that begin with "#" are
// comments; every other line counts, an empty one included.
#pragma once

#include <string>
#include <vector>

#include "labels/label_file.h"

namespace sorvik {

constexpr const char* kConfigFileName = "SORVIK.INI";
// fgets buffer of the line reader: a longer line is read in pieces of 199
// characters, and each piece counts as a line of its own.
constexpr int kLineBufferSize = 200;
// The label directory, final backslash included, with its zero byte.
constexpr int kLabelDirectorySize = 81;
constexpr int kLabelDirectoryMax = kLabelDirectorySize - 1;

struct SorvikConfig {
  // Upper case, ends in a backslash; "\" for an empty first line.
  char label_directory[kLabelDirectorySize] = "\\";
  // Upper case, each ending in a backslash, in the order given.
  std::vector<std::string> directories;
  // Up to 39 characters; a single blank for an empty third line.  The
  // operator's edit field later edits this very buffer.
  char default_label[labels::kLabelSize] = " ";
};

enum class ConfigStatus {
  Ok,
  CannotOpen,  // SORVIK.INI could not be opened
  BadContent,  // fewer than three counted lines, or a label directory too long
};

// Gives the next line as fgets does: at most size - 1 characters, the '\n'
// kept when it fits; nullptr at the end of the input.
using LineReader = char* (*)(void* context, char* buffer, int size);

// The three value rules over any line source.
ConfigStatus parse_config(LineReader next_line, void* context, SorvikConfig& config);

// Reads the configuration file by DOS path, in text mode.
ConfigStatus read_config(const char* path, SorvikConfig& config);

}  // namespace sorvik
