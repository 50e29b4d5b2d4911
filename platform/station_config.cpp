#include "platform/station_config.h"

#include <filesystem>
#include <string_view>

#include "platform/ascii.h"

namespace station_config {

namespace {

std::string trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

std::string host_directory(const std::string& value, const std::string& base_dir) {
  if (value.empty()) return value;
  std::filesystem::path path{value};
  if (path.is_relative()) path = std::filesystem::path(base_dir) / path;
  return path.lexically_normal().generic_string();
}

bool drive_table(const std::string& value, const std::string& base_dir, std::string& table) {
  std::string out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string entry = trim(std::string_view(value).substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    char letter = ascii::upper(entry[0]);
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=') return false;
    if (!out.empty()) out += ';';
    out += letter;
    out += '=';
    out += host_directory(trim(entry.substr(2)), base_dir);
  }
  table = out;
  return true;
}

}  // namespace station_config
