#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/directory_identity.h"
#include "platform/dos_files.h"

namespace dos {

namespace {

// Where an open directory really lies: on Linux the kernel names it in
// one step, where realpath asks about every component of the path in turn
// (a rebuild identifies every folder it walks).  Empty where it cannot.
std::string location_of_open(int fd) {
#if defined(__linux__)
  char link[32], target[PATH_MAX + 1];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, target, sizeof target - 1);
  if (n > 0 && target[0] == '/') return std::string(target, static_cast<size_t>(n));
#else
  (void)fd;
#endif
  return {};
}

}  // namespace

bool identify_directory(const char* dos_path, DirectoryIdentity& out, bool with_location) {
  std::string host;
  if (!host_path(dos_path, host)) return false;
#if defined(O_PATH)
  int fd = open(host.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
  if (fd < 0) return false;
  struct stat st;
  bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  std::string location = directory && with_location ? location_of_open(fd) : std::string();
  close(fd);
  if (!directory) return false;
  if (with_location && location.empty()) {
    char* resolved = realpath(host.c_str(), nullptr);
    if (!resolved) return false;
    location = resolved;
    std::free(resolved);
  }
  out.volume = static_cast<uint64_t>(st.st_dev);
  out.node = static_cast<uint64_t>(st.st_ino);
  out.location = std::move(location);
  return true;
}

bool lies_within(const DirectoryIdentity& inner, const DirectoryIdentity& outer) {
  const std::string& a = inner.location;
  const std::string& b = outer.location;
  // A shorter inner path fails here: "/srv" against "/srv/files" compares unequal. Equal paths
  // count as within.
  if (a.compare(0, b.size(), b) != 0) return false;
  // "/srv/files2" does not lie within "/srv/files"; everything lies within "/".
  return a.size() == b.size() || b == "/" || a[b.size()] == '/';
}

}  // namespace dos
