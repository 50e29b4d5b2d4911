// The file behind a directive's virtual path, found with the module's own
// drive map and confinement rules (module/virtual_path.h), so that the front
// reaches exactly what the module meant and a user who is not privileged
// stays inside his drives and P:, whatever the path or a transfer's header
// says.
#pragma once

#include <string>
#include <string_view>

#include "host/config.h"
#include "module/session.h"

namespace host {

struct AreaPaths {
  brimlo::Session session;  // the user's settings as a module run sees them
};

// Builds the drive map from the profile; the DOS services must be set up
// (DOS_DRIVES, the PG directory as working directory) first.
AreaPaths make_area_paths(const UserProfile& profile);

struct AreaFile {
  std::string dos_path;   // the real DOS path
  std::string host_path;  // the file on this system
  std::string dos_name;   // its last component, as the user sees it
};

// The shared label file by DOS path, as the module reads it from the PG
// directory: the front's own DOS position may not stay there.
std::string label_file_of(const StationConfig& config);

// False with a reason the user may read when the path is refused or has
// no place on this system.
bool area_file(const AreaPaths& paths, std::string_view virtual_path, AreaFile& file, std::string& reason);

// A name from a transfer header reduced to a plain DOS file name: no drive,
// no directories, no "..", nothing DOS cannot spell, 8.3 and upper case.
// Empty when nothing usable is left.
std::string plain_dos_name(std::string_view header_name);

// True when a name is a plain DOS file name as it stands, in any letter
// case: one that plain_dos_name keeps as it is.  A name the user gave
// himself is refused unless it is one, rather than changed.
bool is_plain_dos_name(std::string_view name);

}  // namespace host
