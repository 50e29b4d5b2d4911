/*
 * Reduces a DOS path to its host directory's device, inode and link-free absolute path, so nesting
 * can be tested on the path text alone.
 */
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/directory_identity.h"
#include "platform/dos_files.h"

namespace dos {

bool identify_directory(const char* dos_path, DirectoryIdentity& out) {
  std::string host;
  if (!host_path(dos_path, host)) return false;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // With a null buffer realpath allocates the result, which must be freed once copied.
  char* resolved = realpath(host.c_str(), nullptr);
  if (!resolved) return false;
  out.volume = static_cast<uint64_t>(st.st_dev);
  out.node = static_cast<uint64_t>(st.st_ino);
  out.location = resolved;
  std::free(resolved);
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
