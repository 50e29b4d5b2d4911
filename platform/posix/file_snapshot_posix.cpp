// A rename over a file leaves every open description of it reading the old
// contents, so the file itself is its own snapshot.
#include "platform/dos_files.h"

namespace dos {

FILE* open_snapshot(const char* path) { return open_file(path, "rb"); }

}  // namespace dos
