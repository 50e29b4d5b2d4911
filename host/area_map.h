// The user's virtual drives as the host sees them, built from the same
// USRINFO.DAT values the module reads, so that a directive's virtual path
// lands on the file the module meant.  A user who is not privileged stays
// inside the mapped drives and P:, never above a drive's root.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/station_config.h"

namespace host {

struct AreaMap {
  std::vector<std::string> roots;  // behind C:, D:, ...
  std::string personal_root;       // behind P:; " ~ " when there is none
  bool privileged = false;         // virtual paths are real DOS paths
};

// current_dos_drive: the drive the module starts on (A: = 0), which a PR=
// value without a drive takes.
AreaMap make_area_map(const StationConfig& config, int current_dos_drive);

// The real DOS path behind a directive's virtual path.  False with a message
// for a path outside the user's areas.
bool area_path(const AreaMap& map, std::string_view virtual_path, std::string& real, std::string& refusal);

}  // namespace host
