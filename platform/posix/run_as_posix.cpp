#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos_files.h"
#include "platform/run_as.h"

namespace dos {

namespace {

// The password file read as a plain file: sorvik is linked statically, where
// the name service lookups of getpwuid are not to be had.
std::string user_name(uid_t uid) {
  std::string name = std::to_string(uid);
  FILE* passwd = std::fopen("/etc/passwd", "r");
  if (passwd == nullptr) return name;
  while (struct passwd* entry = fgetpwent(passwd)) {
    if (entry->pw_uid == uid) {
      name = entry->pw_name;
      break;
    }
  }
  std::fclose(passwd);
  return name;
}

}  // namespace

std::string owner_to_run_as(const char* dos_directory) {
  if (geteuid() != 0) return "";
  std::string host;
  struct stat st;
  if (!host_path(dos_directory, host) || stat(host.c_str(), &st) != 0 || st.st_uid == 0) return "";
  return user_name(st.st_uid);
}

}  // namespace dos
