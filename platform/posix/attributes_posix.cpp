#include "platform/posix/attributes_posix.h"

#include "platform/dos_files.h"
#include "platform/posix/path_lookup.h"

namespace dos {

uint8_t attributes_of(const struct stat& st, std::string_view name) {
  uint8_t attributes;
  if (S_ISDIR(st.st_mode)) {
    attributes = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attributes = kAttrArchive;
    if (!(st.st_mode & S_IWUSR)) attributes |= kAttrReadOnly;
  } else {
    // Pipes, sockets and devices are no files a DOS program could use; as
    // system entries they stay out of every ordinary listing.
    attributes = kAttrSystem;
  }
  if (!name.empty() && name.front() == '.' && name != "." && name != "..") attributes |= kAttrHidden;
  return attributes;
}

bool get_attributes(const char* path, uint8_t* attributes) {
  Resolved r;
  if (!resolve_dos_path(path, r) || r.missing) return false;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return false;
  if (attributes) *attributes = attributes_of(st, r.name);
  return true;
}

}  // namespace dos
