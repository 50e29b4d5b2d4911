/*
 * Maps a DOS path to its host path for the archive reader; without one the description is empty.
 */
#include "utility/archive_descriptions.h"

#include "archive/file_id.h"
#include "platform/dos_files.h"

namespace sorvik {

bool archive_descriptions_available() { return true; }

std::string archive_description_of(const char* dos_path) {
  std::string host;
  if (!dos::host_path(dos_path, host)) return {};
  return file_id::archive_description(host);
}

}  // namespace sorvik
