// One run of the module for one command line.  Every session of a station
// writes the one USRINFO.DAT of the PG directory, so writing it and running
// the module are one step under the PG directory's lock: no user's run ever
// reads another user's settings.
#pragma once

#include <string>
#include <vector>

#include "host/config.h"

namespace host {

struct ModuleRun {
  bool started = false;
  std::string error;     // why it did not start
  std::string output;    // standard output, byte for byte
  int status = -1;       // exit status; -1 when it did not exit normally
  bool stopped = false;  // killed because the link ended meanwhile
};

// The lock file in the PG directory that makes the step above one.
constexpr const char* kSettingsLockName = "USRINFO.LCK";

// Writes the profile's USRINFO.DAT and runs the module with the callsign's
// state file name, the continuation flag and the command words.
ModuleRun run_module(const StationConfig& config, const UserProfile& profile, const std::string& state_name,
                     bool first_run, const std::vector<std::string>& words, bool stop_on_hangup = true);

// The whole environment a module run gets: the front may have started with
// none, so it is made from the configuration alone.
std::vector<std::string> module_environment(const StationConfig& config);

}  // namespace host
