// What one run of brimlo knows: the user's settings, the drive map and the
// current virtual path.  Nothing outlives the run but the state file.
#pragma once

#include <cstdint>

#include "module/host_contract.h"

namespace brimlo {

constexpr int kDriveSlots = 5;
constexpr int kVirtualPathSize = 70;   // 69 characters and a zero byte
constexpr int kRealPathSize = 80;      // 79 characters and a zero byte
constexpr int kDriveRootSize = 81;     // 80 characters and a zero byte

struct UserSettings {
  char personal_dir[kVirtualPathSize] = {};          // PR=
  char drive_roots[kDriveSlots][kDriveRootSize] = {};  // US=
  int16_t drive_count = 0;
  int16_t sy_bits = 0;                               // SY=
  bool privileged = false;                           // is_privileged(sy_bits)
  bool dos_allowed = false;                          // may_run_dos(sy_bits)
};

struct Session {
  UserSettings settings;
  char personal_root[kVirtualPathSize] = {};
  char virtual_path[kVirtualPathSize] = "C:\\";
  char previous_path[kVirtualPathSize] = "C:\\";
  const char* state_file = nullptr;  // argument 1, upper-cased; opened by state_file_name
};

// Ends the run at once with a status: fatal_error and the few replies that
// stop a run mid-way throw it; main catches it and exits with the status.
struct RunEnded {
  ExitStatus status;
};

}  // namespace brimlo
