// A rename is only on the disk once the directory that holds the name is:
// without this a power cut after sorvik's or LABEL's replace can bring the
// old label file back, or leave neither.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/dos_files.h"

namespace dos {

bool sync_directory_of(const char* path) {
  std::string host;
  if (!host_path(path, host)) return false;
  std::string::size_type slash = host.find_last_of('/');
  std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : host.substr(0, slash);
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // A file system that cannot sync a directory (EINVAL) keeps nothing there
  // to lose.
  bool synced = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  close(fd);
  return synced;
}

}  // namespace dos
