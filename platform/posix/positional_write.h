// The whole of a buffer written at an offset: pwrite may take fewer bytes
// than asked, and a signal may interrupt it before it takes any.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace dos {

inline bool write_all_at(int fd, const void* buffer, size_t size, uint64_t offset) {
  const char* bytes = static_cast<const char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace dos
