/*
 * Opens a file named by a DOS path for reading and serves reads either from the moving file
 * position or at a given offset. open() gets the host path from host_path() and keeps the
 * descriptor in handle_, without which the reads and seek() fail at once.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/dos_files.h"

namespace dos {

bool InputFile::open(const char* dos_path) {
  close();
  std::string host;
  if (!host_path(dos_path, host)) return false;
  int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // POSIX lets a directory be opened read-only, so it has to be turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return false;
  }
  handle_ = fd;
  return true;
}

long InputFile::read(void* buffer, size_t size) {
  if (!is_open()) return -1;
  if (size > static_cast<size_t>(LONG_MAX)) size = static_cast<size_t>(LONG_MAX);
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

long InputFile::read_at(uint64_t offset, void* buffer, size_t size) {
  if (!is_open() || offset > static_cast<uint64_t>(LLONG_MAX)) return -1;
  if (size > static_cast<size_t>(LONG_MAX)) size = static_cast<size_t>(LONG_MAX);
  for (;;) {
    // pread leaves the file position alone, so read_at() can be mixed freely with read() and
    // seek().
    ssize_t n = ::pread(static_cast<int>(handle_), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

bool InputFile::seek(uint64_t offset) {
  return is_open() && offset <= static_cast<uint64_t>(LLONG_MAX) &&
         lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

void InputFile::close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kNoHandle;
}

}  // namespace dos
