/*
 * Reads the INI file through inih, which calls on_entry for the keys it meets, and gathers the
 * outcome in one Found. enter_station judges that only after the parse, and changes the process
 * only once the checks have passed.
 */
#include <ini.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/station_config.h"

namespace station_config {

namespace {

struct Found {
  std::string base_dir;
  std::string drives, pg;
  bool has_drives = false, bad_drives = false;
};

int on_entry(void* context, const char* section, const char* name, const char* value) {
  Found& found = *static_cast<Found*>(context);
  std::string s = section, key = name, v = value ? value : "";
  // inih trims around keys and values, not inside the brackets.
  s.erase(0, s.find_first_not_of(" \t"));
  // For a blank name the first erase empties the string; here npos + 1 wraps to 0, a valid start.
  s.erase(s.find_last_not_of(" \t") + 1);
  if (s != "station") return 1;
  if (key == "drives") {
    found.has_drives = true;
    found.bad_drives = !drive_table(v, found.base_dir, found.drives);
  } else if (key == "pg") {
    found.pg = host_directory(v, found.base_dir);
  }
  // inih takes 0 for an error, so a bad table is noted in bad_drives and gets its own message
  // later.
  return 1;
}

}  // namespace

bool enter_station(const std::string& file, std::string& pg, std::string& error) {
  FILE* in = std::fopen(file.c_str(), "r");
  if (in == nullptr) {
    error = file + ": cannot be read (" + strerror(errno) + ")";
    return false;
  }
  std::error_code ec;
  Found found;
  // Set before parsing, because on_entry resolves relative directories against it.
  found.base_dir = std::filesystem::absolute(std::filesystem::path(file), ec).parent_path().string();
  int line = ini_parse_file(in, on_entry, &found);
  std::fclose(in);
  if (line != 0) {
    error = file + ":" + std::to_string(line) + ": not an INI line";
    return false;
  }
  // A value without entries passes drive_table with an empty table, hence the second test.
  if (found.bad_drives || (found.has_drives && found.drives.empty())) {
    error = file + ": [station] drives is not a table of LETTER=DIRECTORY entries";
    return false;
  }
  if (!found.has_drives) {
    error = file + ": [station] needs drives, the table of DOS drives";
    return false;
  }
  if (found.pg.empty()) {
    error = file + ": [station] needs pg, the directory of the label file";
    return false;
  }
  // Before setenv, so that a failure here leaves DOS_DRIVES as it was.
  if (chdir(found.pg.c_str()) != 0) {
    error = file + ": cannot enter pg " + found.pg + " (" + strerror(errno) + ")";
    return false;
  }
  setenv("DOS_DRIVES", found.drives.c_str(), 1);
  pg = found.pg;
  return true;
}

}  // namespace station_config
