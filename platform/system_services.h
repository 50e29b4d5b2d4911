// The rest of what DOS gave the programs: the clock, child programs and the
// critical-error hook.
#pragma once

#include <cstdint>

namespace dos {

// Seconds since 1970-01-01 00:00:00 UTC, as the label file stores them.
int32_t clock_seconds();

// Runs one command line with the command processor (COMSPEC, else /bin/sh,
// as "PROGRAM -c LINE"; on Windows "%COMSPEC% /C LINE") in the current DOS
// drive and directory, and waits.  Pending output is written out first.
// Gives the child's exit code, or -1 when it could not be started.
int run_command_processor(const char* line);

// Runs the archive viewer FV (looked up in the working directory, then along
// PATH, with or without .COM or .EXE, ignoring case) directly, never through
// a shell, with the host path of dos_file and the option; waits.  Pending
// output is written out first.  Gives -1 when no viewer was found or started.
int run_viewer(const char* dos_file, const char* option);

// Every DOS critical error is answered Ignore.  Nothing to catch on POSIX;
// the Win32 build sets the process error mode.
void install_critical_error_handler();

}  // namespace dos
