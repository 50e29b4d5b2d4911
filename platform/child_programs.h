// Child programs: the command processor for DOS, the archive viewer for VIEW.
#pragma once

namespace dos {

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

}  // namespace dos
