// One run of the module for one command line.  Every session has a folder
// of its own for the files of its user alone, USRINFO.DAT and the state
// file, and the module is told where it is (DOS_USER_FOLDER): no run ever
// reads another user's settings, and no run waits for another's.  The
// shared files, the label file with its lock and the viewer, stay in the
// PG directory, the module's working directory.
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

// Where a session's module runs find their user's files.
struct UserFiles {
  std::string folder;  // host directory of the session alone
  std::string state;   // the state file's bare name: the callsign without SSID
};

// Writes the profile's USRINFO.DAT into the session's folder, once for the
// session (the profile does not change while it lasts).
bool write_user_settings(const StationConfig& config, const UserProfile& profile, const UserFiles& files);

// Runs the module with the state file name, the continuation flag and the
// command words.
ModuleRun run_module(const StationConfig& config, const UserFiles& files, bool first_run,
                     const std::vector<std::string>& words, bool stop_on_hangup = true);

// The whole environment a module run gets: the front may have started with
// none, so it is made from the configuration and the session's folder.
std::vector<std::string> module_environment(const StationConfig& config, const UserFiles& files);

}  // namespace host
