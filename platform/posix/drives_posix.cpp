// The DOS position of the process on a POSIX host: the current drive and
// each drive's current directory, kept in memory (drive_map.h).
#include <sys/stat.h>

#include "platform/ascii.h"
#include "platform/dos_files.h"
#include "platform/posix/drive_map.h"
#include "platform/posix/path_lookup.h"

namespace dos {

void init_platform() {
  load_platform_state();
  forget_directory_cache();
}

int current_drive() { return platform_state().current_drive; }

bool select_drive(int drive) {
  PlatformState& state = platform_state();
  if (drive < 0 || drive >= kDriveLetters || state.drives.roots[drive].empty()) return false;
  state.current_drive = drive;
  return true;
}

bool change_directory(const char* path) {
  Resolved r;
  if (!resolve_dos_path(path, r, false) || r.missing) return false;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  platform_state().current_directories[r.drive] = r.dos;
  return true;
}

std::string current_directory(int drive) {
  const PlatformState& state = platform_state();
  if (drive < 0 || drive >= kDriveLetters || state.drives.roots[drive].empty()) return {};
  return ascii::upper_case(state.current_directories[drive]);
}

}  // namespace dos
