// Child programs of the station front: the module once per command line,
// with its reply captured.  A child runs in a process group of its own, so
// that the link's end can stop it and whatever it started (a DOS command's
// shell, the archive viewer) at once.  Nothing a run starts outlives it: a
// job sent to the background, even one in a process group or session of
// its own, is killed when the run ends (see adopt_orphans).
#pragma once

#include <string>
#include <vector>

namespace child_process {

struct ChildSpec {
  std::string program;
  std::vector<std::string> arguments;    // without the program name
  std::vector<std::string> environment;  // NAME=VALUE, the whole environment
  std::string work_dir;
  // Stop the child when the link hangs up; off while the user's earlier
  // lines still wait to be run.
  bool stop_on_hangup = true;
};

struct ChildResult {
  bool started = false;
  std::string error;   // why it did not start
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error: for the operator's log, never the link
  int status = -1;     // exit status; -1 when it did not exit normally
  bool stopped = false;  // killed because the link ended
};

// Runs the program with standard input on /dev/null (a DOS command must not
// eat the user's next lines) and standard output and error captured apart
// (an inetd-style start may have left the link on standard error), and
// waits until it exits.  Its output ends there: a background job that still
// holds the pipes does not hold the reply, and is killed with everything
// else the run left (end_descendants).  When the link hangs up or the front
// is told to stop meanwhile, the child's whole process group is killed and
// waited for, and the rest as above.
ChildResult run_captured(const ChildSpec& spec);

// Makes the process the one that inherits every orphan among its
// descendants (Linux: a child subreaper), so that a job which left its
// run's process group, or started a session of its own, and whose parent
// ended, is still the process's child and within reach of end_descendants.
// Called once, before the first run.
void adopt_orphans();

// Kills every child the process has, and every orphan that their deaths
// hand to it, and waits until no child is left.  For a process whose only
// children are the runs above.
void end_descendants();

// The directory that holds the running program, for programs installed
// beside it; empty when the system does not tell.
std::string own_program_directory();

}  // namespace child_process
