// A rename over a file leaves every open description of it reading the old
// contents, so the file itself is its own snapshot.
#include <errno.h>
#include <unistd.h>

#include "platform/dos_files.h"

namespace dos {

FILE* open_snapshot(const char* path) { return open_file(path, "rb"); }

long read_stream_at(FILE* stream, uint64_t offset, void* buffer, size_t size) {
  for (;;) {
    ssize_t n = pread(fileno(stream), buffer, size, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

}  // namespace dos
