// DOS path -> host path on a POSIX host: the drive table gives the root, and
// each component is matched to the host's name ignoring the case of a to z.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// "directory/name", without doubling the root's '/'.
std::string join_host_path(const std::string& directory, std::string_view name);

// Finds one component in a host directory.  True with the host's spelling
// when it exists; false with the spelling as written when it does not.
bool lookup_component(const std::string& directory, std::string_view name, std::string& found);

// Everything the program changes in a directory goes through here, so that
// no cached listing or resolved directory outlives what it describes
// (forget_directory_cache in dos_files.h drops them all).
void directory_changed(const std::string& host_directory);

struct Resolved {
  int drive = -1;          // -1: a bare name outside every drive
  std::string host;        // the whole path on the host
  std::string parent;      // host directory holding the last component
  std::string name;        // last component in the host's spelling ("" for a root)
  std::string dos;         // the path's directory form "\A\B", host spelling
  bool root = false;       // a drive's root
  bool parent_missing = false;
  bool missing = false;    // the last component (or one before) does not exist
};

// Resolves a whole DOS path; false when it names no drive or cannot be
// spelled.  bare_in_working_directory: a name without drive and separator
// lies in the process's working directory (file services); otherwise it is
// taken from the current directory like any relative path.
bool resolve_dos_path(const char* dos_path, Resolved& r, bool bare_in_working_directory = true);

}  // namespace dos
