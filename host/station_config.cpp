/*
 * Turns key = value settings into a StationConfig and checks the result. read_config_file feeds
 * its lines to apply_setting, which finds the key in kSettings and parses the value by its Kind. A
 * setting that fails leaves its field as it was, but those applied before it remain.
 * validate_config belongs after all settings are in, as it judges them as a whole and measures the
 * very text that usrinfo_text builds.
 */
#include "host/station_config.h"

#include <array>
#include <charconv>
#include <climits>
#include <filesystem>
#include <fstream>

namespace host {

namespace fs = std::filesystem;

namespace {

// The module reads USRINFO.DAT lines of at most 79 characters, line end
// included, and keeps the personal directory in 69 and each root in 80.
constexpr size_t kSettingsLineLimit = 78;
// With "PR=" in front the longest directory makes 72 characters, inside the line limit, so
// validate_config tests just the field.
constexpr size_t kPersonalDirLimit = 69;
constexpr size_t kDriveRootLimit = 80;
constexpr size_t kDriveSlots = 5;

std::string_view trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The path is normalised as text, without touching the disk, so the folder need not exist: "../pg"
// under "/srv/host" becomes "/srv/pg".
std::string host_folder(std::string_view value, const std::string& base_dir) {
  fs::path path{std::string(value)};
  if (path.is_relative()) path = fs::path(base_dir) / path;
  return path.lexically_normal().string();
}

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : std::string(text) + ' ') {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// Builds the table in a local string and stores it only when every entry has parsed. With base
// folder "/srv", "c=files;;d=/pub" becomes "C=/srv/files;D=/pub": letters are raised, empty
// entries dropped and relative folders joined to the base.
bool set_drives(StationConfig& config, std::string_view value, const std::string& base_dir,
                std::string& error) {
  std::string table;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(';', start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view entry = trim(value.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    char letter = entry[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    if (entry.size() < 3 || letter < 'A' || letter > 'Z' || entry[1] != '=') {
      error = "drives: \"" + std::string(entry) + "\" is not LETTER=FOLDER";
      return false;
    }
    if (!table.empty()) table += ';';
    table += letter;
    table += '=';
    table += host_folder(entry.substr(2), base_dir);
  }
  config.drives = table;
  return true;
}

bool set_privileges(StationConfig& config, std::string_view value, std::string& error) {
  int bits = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), bits);
  // from_chars takes no plus sign or leading blank and leaves end at the first unread character,
  // so "6x" fails here, as do an empty value and one too large for int.
  if (ec != std::errc() || end != value.data() + value.size() || bits < SHRT_MIN || bits > SHRT_MAX) {
    error = "privileges: \"" + std::string(value) + "\" is not a number from -32768 to 32767";
    return false;
  }
  config.sy_bits = bits;
  return true;
}

enum class Kind { Text, Number, Drives, Words, Folder };

// One row per key. text names the field that Text and Folder values go to; for the other kinds it
// is null, because their case in apply_setting writes a fixed field.
struct Setting {
  std::string_view key;
  Kind kind;
  std::string StationConfig::*text;
  std::string_view help;
};

// The array size must match the rows, and a Text or Folder row must carry a field pointer, since
// apply_setting uses it untested.
constexpr std::array<Setting, 10> kSettings = {{
    {"station", Kind::Text, &StationConfig::station, "station name shown at the BBS prompt"},
    {"callsign", Kind::Text, &StationConfig::callsign, "the connected user's callsign"},
    {"privileges", Kind::Number, nullptr, "SY= bits: 2 privileged, 4 DOS commands"},
    {"drives", Kind::Drives, nullptr, "DOS drive table, LETTER=FOLDER;LETTER=FOLDER"},
    {"areas", Kind::Words, nullptr, "US= roots behind C:, D:, ... as DOS paths, e.g. D:\\FILES\\"},
    {"personal", Kind::Text, &StationConfig::personal, "PR= personal directory behind P:"},
    {"pg", Kind::Folder, &StationConfig::pg, "folder the module runs in"},
    {"downloads", Kind::Folder, &StationConfig::downloads, "folder where YGET's files land"},
    {"uploads", Kind::Folder, &StationConfig::uploads, "folder YPUT takes files from"},
    {"module", Kind::Folder, &StationConfig::module, "the brimlo program"},
}};

}  // namespace

bool apply_setting(StationConfig& config, std::string_view key, std::string_view value,
                   const std::string& base_dir, std::string& error) {
  value = trim(value);
  for (const Setting& s : kSettings) {
    if (s.key != key) continue;
    switch (s.kind) {
      case Kind::Text:
        config.*s.text = std::string(value);
        return true;
      case Kind::Folder:
        // An empty value stays empty; through host_folder it would become the base folder, and
        // validate_config could no longer tell that pg is missing.
        config.*s.text = value.empty() ? std::string() : host_folder(value, base_dir);
        return true;
      case Kind::Number:
        return set_privileges(config, value, error);
      case Kind::Drives:
        return set_drives(config, value, base_dir, error);
      case Kind::Words:
        config.areas = words_of(value);
        return true;
    }
  }
  error = "unknown setting \"" + std::string(key) + "\"";
  return false;
}

bool read_config_file(const std::string& path, StationConfig& config, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  const std::string base_dir = fs::absolute(fs::path(path)).parent_path().string();
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    // The first equals sign splits the line, so "drives = C=/srv" keeps "C=/srv" as its value.
    size_t eq = text.find('=');
    std::string message;
    if (eq == std::string_view::npos)
      message = "expected key = value";
    else if (apply_setting(config, trim(text.substr(0, eq)), text.substr(eq + 1), base_dir, message))
      continue;
    // Both failures arrive here: a line without an equals sign and a setting that was refused.
    error = path + ":" + std::to_string(number) + ": " + message;
    return false;
  }
  return true;
}

bool validate_config(const StationConfig& config, std::string& error) {
  if (config.pg.empty()) {
    error = "no PG folder: set pg";
    return false;
  }
  if (config.areas.size() > kDriveSlots) {
    error = "areas: at most 5 roots (C: to G:), not " + std::to_string(config.areas.size());
    return false;
  }
  for (const auto& root : config.areas) {
    char letter = root.empty() ? 0 : root[0];
    bool lettered = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    if (root.size() < 3 || !lettered || root[1] != ':' || root.back() != '\\') {
      error = "areas: \"" + root + "\" is not a DOS directory with drive and final backslash";
      return false;
    }
    if (root.size() > kDriveRootLimit) {
      error = "areas: \"" + root + "\" is longer than 80 characters";
      return false;
    }
  }
  std::string us_line = usrinfo_text(config);
  size_t us = us_line.find("US=");
  // Counts from "US=" up to the carriage return: two roots of 9 characters give 3 + 9 + 1 + 9 =
  // 22.
  size_t us_length = us_line.find('\r', us) - us;
  if (us_length > kSettingsLineLimit) {
    error = "areas: the US= line would be " + std::to_string(us_length) + " characters; the module reads " +
            std::to_string(kSettingsLineLimit);
    return false;
  }
  if (config.personal.size() > kPersonalDirLimit ||
      config.personal.find_first_of(" \t") != std::string::npos) {
    error = "personal: one word of at most 69 characters";
    return false;
  }
  return true;
}

std::string usrinfo_text(const StationConfig& config) {
  std::string us;
  for (const auto& root : config.areas) us += (us.empty() ? "" : " ") + root;
  return "PR=" + config.personal + "\r\nUS=" + us + "\r\nSY=" + std::to_string(config.sy_bits) + "\r\n";
}

std::string settings_help() {
  std::string text;
  for (const Setting& s : kSettings) {
    std::string key(s.key);
    // Pads the key to 12 columns: "privileges" has 10 characters and gets two blanks. A key longer
    // than 12 would wrap the unsigned difference and make the string constructor throw.
    text += "  " + key + std::string(12 - key.size(), ' ') + std::string(s.help) + "\n";
  }
  return text;
}

}  // namespace host
