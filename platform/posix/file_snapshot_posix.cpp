// A rename over a file leaves every open description of it reading the old
// contents, so the file itself is its own snapshot.
#include <errno.h>
#include <unistd.h>

#include "platform/dos_files.h"

namespace dos {

FILE* open_snapshot(const char* path) { return open_file(path, "rb"); }

// pread may deliver fewer bytes than asked for before the end of the file
// (a signal, a busy share): the rest is read at once, so that the count
// falls short only at the end.
long read_stream_at(FILE* stream, uint64_t offset, void* buffer, size_t size) {
  unsigned char* into = static_cast<unsigned char*>(buffer);
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fileno(stream), into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

}  // namespace dos
