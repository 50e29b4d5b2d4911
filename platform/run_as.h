// Who should run a program that makes files in a station's shared folder.
// What root makes there (the lock file, the label file, its backup) would be
// root's, and the station's own user could no longer write it.
#pragma once

#include <string>

namespace dos {

// When the process runs as root and the folder behind `dos_directory`
// belongs to another user: that user's name (its number when the password
// file does not name it).  Empty otherwise, and always on Windows, where
// files take no owner from the program that makes them.
std::string owner_to_run_as(const char* dos_directory);

}  // namespace dos
