// What the Win32 platform knows of the process, set by init_platform.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace dos {

constexpr int kDriveLetters = 26;  // A: to Z:

struct Win32State {
  std::string working_directory;  // "X:\..." at start; "" when unknown
  int working_drive = -1;         // drive of the working directory, -1 none
  int current_drive = 2;          // C:
  std::string current_directories[kDriveLetters];  // DOS form, "\" or "\A\B"
};

Win32State& win32_state();

// True when Windows knows a drive of that number (0 = A:).
bool drive_exists(int drive);

// A binary read stream over an open handle, which it then owns; nullptr (the
// handle closed) when the C library cannot take it.
FILE* read_stream_of(HANDLE handle);

}  // namespace dos
