// canonical_path on POSIX: realpath of the part of the host path that
// exists, mapped back to a drive through the drive roots as written or, when
// none holds it, through the roots' own real paths, so that a root that is
// itself a link still holds what lies below it.
#include "platform/canonical_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/dos_files.h"
#include "platform/posix/drive_map.h"

namespace dos {

namespace {

bool real_path_of(const std::string& host, std::string& out) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(host.c_str(), nullptr), &std::free);
  if (!resolved) return false;
  out = resolved.get();
  return true;
}

// The drive table with every root replaced by the place it reaches; a root
// that does not exist stays as written (nothing lies below it anyway).
// Worked out again only when the table changes.
const DriveMap& real_drive_map() {
  static DriveMap written, real;
  const DriveMap& now = platform_state().drives;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (written.roots[d] == now.roots[d] && (now.roots[d].empty() || !real.roots[d].empty())) continue;
    written.roots[d] = now.roots[d];
    real.roots[d].clear();
    if (!now.roots[d].empty() && !real_path_of(now.roots[d], real.roots[d])) real.roots[d] = now.roots[d];
  }
  return real;
}

}  // namespace

bool canonical_path(const char* dos_path, std::string& out) {
  std::string host;
  if (!host_path(dos_path, host) || host.empty() || host.front() != '/') return false;
  // Walk back from the end to the longest part that exists; what was cut
  // off does not exist and is kept as written.
  std::string existing = host, missing, real;
  while (!real_path_of(existing, real)) {
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // An entry that is there but leads nowhere (a broken link): what would
    // be made through it lies wherever the link points.
    struct stat st;
    if (lstat(existing.c_str(), &st) == 0) return false;
    size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing == "/") return false;
    missing.insert(0, existing, slash, std::string::npos);
    existing.erase(slash == 0 ? 1 : slash);
  }
  if (real == "/") real.clear();
  real += missing;
  if (real.empty()) real = "/";

  int drive;
  std::string directory;
  // The roots as written first: a root that holds a real path as text is a
  // real directory itself, and the others' roots are then not looked at.
  if (!locate_host_directory(platform_state().drives, real, drive, directory) &&
      !locate_host_directory(real_drive_map(), real, drive, directory))
    return false;
  out.assign(1, static_cast<char>('A' + drive));
  out += ':';
  out += directory;
  return true;
}

}  // namespace dos
