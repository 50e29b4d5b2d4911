/*
 * Resolves the configuration's directories and drive tables by text alone; the directories need
 * not exist.
 */
#include "platform/station_config.h"

#include <filesystem>
#include <string_view>

#include "platform/dos_rules.h"

namespace station_config {

std::string host_directory(const std::string& value, const std::string& base_dir) {
  if (value.empty()) return value;
  std::filesystem::path path{value};
  if (path.is_relative()) path = std::filesystem::path(base_dir) / path;
  // With base_dir "/srv/bbs", "../files" gives "/srv/files"; symbolic links are not followed.
  return path.lexically_normal().generic_string();
}

bool drive_table(const std::string& value, const std::string& base_dir, std::string& table) {
  // Built aside, so that table keeps its old value when an entry is refused.
  std::string out;
  for (std::string_view entry : dos::drive_table_entries(value)) {
    char letter = 0;
    std::string_view directory;
    if (dos::read_drive_entry(entry, letter, directory) != dos::DriveEntryProblem::None) return false;
    if (!out.empty()) out += ';';
    out += letter;
    out += '=';
    out += host_directory(std::string(directory), base_dir);
  }
  table = out;
  return true;
}

}  // namespace station_config
