/*
 * Turns an INI text into the station's settings and user profiles, and refuses a faulty file with
 * a message that names the place. read_config loads the bytes, parse_ini feeds them to inih
 * through next_line, and entries come back through on_ini_entry to on_entry, which picks the
 * station's keys or a user's by the section name. Both callbacks share one TextStream, so an entry
 * carries the number of the line last handed out. Checks that need the whole text, such as
 * required keys and the fit of a profile, run after the last entry. ini_entries takes the same
 * path but just collects the entries.
 */
#include "host/config.h"

#include <ini.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "module/user_settings.h"
#include "platform/ascii.h"
#include "platform/station_config.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// The blanks inih leaves inside a section's brackets and around a part.
std::string trim(std::string_view text) { return std::string(ascii::trim(text, " \t\r\n")); }

// A configuration being filled in, entry by entry.
struct ConfigInProgress {
  // The caller's object, filled in place: what was read before a fault stays in it, so after a
  // refusal it is only partly filled.
  StationConfig& config;
  std::string base_dir;
  // A key reader sets this when it can say more than that the value is bad; on_entry writes its
  // general message only while it is empty.
  std::string error;
  std::string current_user;  // the [user X] being read, upper-cased
};

std::string host_dir(const ConfigInProgress& r, const std::string& value) {
  return station_config::host_directory(value, r.base_dir);
}

// strtod stops at the first character it cannot use, so it has to stop at the terminator: "2.5"
// passes, "2.5m" does not. Empty text needs its own test, as strtod stops at the terminator there
// too. Zero passes; keys that need more test for it themselves.
bool parse_number(const std::string& value, double& out) {
  char* end = nullptr;
  double number = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || number < 0) return false;
  out = number;
  return true;
}

// Both bounds are included. from_chars reports a number too big for long long as an error, and the
// end test refuses "12x"; `out` changes only on success.
bool parse_int(const std::string& value, long long low, long long high, long long& out) {
  long long number = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || number < low || number > high) return false;
  out = number;
  return true;
}

// Read in base 8 with or without a leading zero: "755" and "0755" both give 493. A digit 8 or 9
// stops the reading early and is refused, as is a value with bits above 0777.
bool parse_mode(const std::string& value, unsigned& out) {
  unsigned mode = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), mode, 8);
  if (ec != std::errc() || end != value.data() + value.size() || mode > 0777) return false;
  out = mode;
  return true;
}

bool parse_switch(const std::string& value, bool& out) {
  if (value == "on" || value == "yes" || value == "true" || value == "1") return out = true, true;
  if (value == "off" || value == "no" || value == "false" || value == "0") return out = false, true;
  return false;
}

bool set_drives(ConfigInProgress& r, const std::string& value) {
  return station_config::drive_table(value, r.base_dir, r.config.drives);
}

// One key of [station]; false for a value that does not parse, and an
// unknown key is an error too, so that a typing mistake is not ignored.
bool station_key(ConfigInProgress& r, const std::string& key, const std::string& value) {
  StationConfig& c = r.config;
  long long number = 0;
  double real = 0;
  // In these lines the comma operator stores the value and then gives the result, so an empty name
  // is stored and still refused.
  if (key == "name") return c.name = value, !value.empty();
  if (key == "pg") return c.pg = host_dir(r, value), true;
  if (key == "module") return c.module = host_dir(r, value), true;
  if (key == "sessions") return c.sessions = host_dir(r, value), !value.empty();
  if (key == "drives") return set_drives(r, value);
  if (key == "path") return c.path = value, true;
  if (key == "comspec") return c.comspec = host_dir(r, value), true;
  // The two words are kept as they are; other values are taken as a path and resolved like the
  // directories.
  if (key == "log") return c.log = (value == "syslog" || value == "stderr") ? value : host_dir(r, value), true;
  if (key == "eol") {
    if (value == "cr") return c.eol = LineEnd::Cr, true;
    if (value == "crlf") return c.eol = LineEnd::CrLf, true;
    if (value == "lf") return c.eol = LineEnd::Lf, true;
    return false;
  }
  if (key == "telnet") {
    if (value == "auto") return c.telnet = Telnet::Auto, true;
    bool on = false;
    if (!parse_switch(value, on)) return false;
    c.telnet = on ? Telnet::On : Telnet::Off;
    return true;
  }
  if (key == "charset") {
    if (value == "cp437") return c.charset = Charset::Cp437, true;
    if (value == "utf8" || value == "utf-8") return c.charset = Charset::Utf8, true;
    return false;
  }
  if (key == "idle") return parse_number(value, c.idle_minutes);
  if (key == "page") return parse_int(value, 0, 1000, number) && (c.page = static_cast<int>(number), true);
  if (key == "file_mode") return parse_mode(value, c.file_mode);
  if (key == "dir_mode") return parse_mode(value, c.dir_mode);
  if (key == "yapp_block")
    return parse_int(value, 1, 256, number) && (c.yapp_block = static_cast<int>(number), true);
  // parse_number accepts 0, which would leave no time to wait, so the comparison after it refuses
  // the key. idle takes 0, since there it means no limit.
  if (key == "yapp_timeout") return parse_number(value, c.yapp_timeout) && c.yapp_timeout > 0;
  if (key == "yapp_retry") return parse_number(value, c.yapp_retry) && c.yapp_retry > 0;
  if (key == "yapp_tries")
    return parse_int(value, 1, 100, number) && (c.yapp_tries = static_cast<int>(number), true);
  // The upper bound is that of the signed type parse_int works in, so the cast to unsigned loses
  // nothing.
  if (key == "max_upload")
    return parse_int(value, 0, LLONG_MAX, number) && (c.max_upload = static_cast<uint64_t>(number), true);
  if (key == "resume") return parse_switch(value, c.resume);
  if (key == "describe_uploads") return parse_switch(value, c.describe_uploads);
  if (key == "yapp_checksums") return parse_switch(value, c.yapp_checksums);
  if (key == "first_line_call") return parse_switch(value, c.first_line_call);
  if (key == "login_tries")
    return parse_int(value, 1, 10, number) && (c.login_tries = static_cast<int>(number), true);
  if (key == "login_delay") return parse_number(value, real) && (c.login_delay = real, true);
  r.error = "unknown key \"" + key + "\" in [station]";
  return false;
}

bool user_key(ConfigInProgress& r, UserProfile& user, const std::string& key, const std::string& value) {
  long long number = 0;
  if (key == "areas") {
    // A later areas entry for the same user replaces the list instead of adding to it.
    user.areas.clear();
    for (std::string_view word : ascii::words(value)) user.areas.emplace_back(word);
    return true;
  }
  if (key == "personal") return user.personal = value, true;
  // Held to the range of a short, -32768 to 32767, though the profile's field is an int.
  if (key == "privileges")
    return parse_int(value, SHRT_MIN, SHRT_MAX, number) && (user.privileges = static_cast<int>(number), true);
  if (key == "password") return user.password_hash = value, true;
  r.error = "unknown key \"" + key + "\" in [user " + user.call + "]";
  return false;
}

// The first entry read for a callsign makes its profile. Sections that reduce to the same base,
// such as [user g4abc-7] and [user G4ABC], fill one profile together, a later value replacing an
// earlier one.
UserProfile& user_section(ConfigInProgress& r, const std::string& call) {
  if (call == "*") {
    if (!r.config.default_profile) r.config.default_profile = UserProfile{"*", {}, {}, 0, {}};
    return *r.config.default_profile;
  }
  UserProfile& user = r.config.users[call];
  user.call = call;
  return user;
}

bool on_entry(ConfigInProgress& r, const IniEntry& entry) {
  const std::string s = trim(entry.section), key = trim(entry.name), v = trim(entry.value);
  bool ok;
  if (s == "station") {
    ok = station_key(r, key, v);
  } else if (s.starts_with("user ") || s.starts_with("user\t")) {
    std::string call = user_of_section(s);
    // "user -7" leaves an empty callsign; the test comes first so that user_section does not make
    // a profile under an empty name.
    ok = !call.empty() && user_key(r, user_section(r, call), key, v);
  } else {
    r.error = "unknown section [" + s + "]";
    ok = false;
  }
  if (!ok && r.error.empty()) r.error = "bad value for " + key + " in [" + s + "]: \"" + v + "\"";
  return ok;
}

// The text as inih reads a file: lines as fgets gives them (a line longer
// than inih's buffer comes in pieces, each a line of its own), counted so
// that every entry knows its line.
struct TextStream {
  std::string_view text;
  size_t at = 0;
  // Raised by next_line for each piece handed out. inih reports an entry before it asks for the
  // next line, so this is still that entry's line.
  int line = 0;
  std::vector<size_t>* line_starts = nullptr;
  const std::function<bool(const IniEntry&)>* handler = nullptr;
};

// Stands in for fgets on a text in memory. For "a=1\nb=2" the first call copies 4 bytes with the
// newline, the second 3, and the third gives null, which ends the reading. One byte of the buffer
// is kept for the terminator.
char* next_line(char* buffer, int size, void* stream) {
  TextStream& s = *static_cast<TextStream*>(stream);
  if (s.at >= s.text.size() || size < 2) return nullptr;
  const size_t room = static_cast<size_t>(size) - 1;
  size_t n = 0;
  while (n < room && s.at + n < s.text.size())
    if (s.text[s.at + n++] == '\n') break;
  std::memcpy(buffer, s.text.data() + s.at, n);
  buffer[n] = '\0';
  if (s.line_starts) s.line_starts->push_back(s.at);
  s.at += n;
  ++s.line;
  return buffer;
}

// inih takes 0 for a handler's failure and counts the line as an error. A null value becomes an
// empty string, because std::string cannot be built from null.
int on_ini_entry(void* stream, const char* section, const char* name, const char* value) {
  TextStream& s = *static_cast<TextStream*>(stream);
  return (*s.handler)(IniEntry{s.line, section, name, value ? value : ""}) ? 1 : 0;
}

int parse_ini(std::string_view text, const std::function<bool(const IniEntry&)>& handler,
              std::vector<size_t>* line_starts) {
  TextStream stream{text, 0, 0, line_starts, &handler};
  return ini_parse_stream(next_line, &stream, on_ini_entry, &stream);
}

}  // namespace

// The collector accepts whatever it gets, so a result other than 0 comes from inih itself.
// `entries` is emptied first, while offsets are added to the end of `line_starts`.
int ini_entries(std::string_view text, std::vector<IniEntry>& entries, std::vector<size_t>* line_starts) {
  entries.clear();
  return parse_ini(
      text, [&](const IniEntry& entry) { return entries.push_back(entry), true; }, line_starts);
}

std::string user_of_section(std::string_view section) {
  const std::string s = trim(section);
  if (!s.starts_with("user ") && !s.starts_with("user\t")) return {};
  return base_call(trim(std::string_view(s).substr(5)));
}

// Cuts at the first '-' or '/', whichever comes first, so "g4abc/p-7" gives "G4ABC". With neither,
// find_first_of gives npos and substr keeps the whole callsign.
std::string base_call(const std::string& call) {
  if (call == "*") return call;
  return ascii::upper_case(std::string_view(call).substr(0, call.find_first_of("-/")));
}

bool read_config(const std::string& path, StationConfig& config, std::string& error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::string text;
  char chunk[8192];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
  // Has to be asked before fclose; a short read alone does not tell a fault from the end of the
  // file, and half a file could still parse.
  const bool read_fault = std::ferror(file) != 0;
  std::fclose(file);
  if (read_fault) {
    error = path + ": cannot be read";
    return false;
  }
  // Made absolute before the last component is cut off, so that a bare file name has a directory
  // too.
  ConfigInProgress reading{config, fs::absolute(fs::path(path)).parent_path().string(), {}, {}};
  config.config_file = path;
  int line = parse_ini(text, [&](const IniEntry& entry) { return on_entry(reading, entry); }, nullptr);
  if (line != 0) {
    // An empty message means that no handler objected and inih could not read the line.
    error = path + ":" + std::to_string(line) + ": " + (reading.error.empty() ? "not an INI line" : reading.error);
    return false;
  }
  if (config.drives.empty()) {
    error = path + ": [station] needs drives, the table of DOS drives";
    return false;
  }
  if (config.pg.empty()) {
    error = path + ": [station] needs pg, the directory the module runs in";
    return false;
  }
  for (const auto& [call, user] : config.users) {
    if (!validate_profile(user, error)) {
      error = path + ": [user " + call + "]: " + error;
      return false;
    }
  }
  if (config.default_profile && !validate_profile(*config.default_profile, error)) {
    error = path + ": [user *]: " + error;
    return false;
  }
  return true;
}

// The pointer leads into `config` and holds only while that object and its entry stay in place;
// null means that neither a section nor [user *] covers the callsign.
const UserProfile* profile_for(const StationConfig& config, const std::string& call) {
  auto found = config.users.find(base_call(call));
  if (found != config.users.end()) return &found->second;
  return config.default_profile ? &*config.default_profile : nullptr;
}

bool validate_profile(const UserProfile& profile, std::string& error) {
  if (profile.areas.size() > brimlo::kDriveRootCount) {
    error = "areas: at most 5 roots (C: to G:), not " + std::to_string(profile.areas.size());
    return false;
  }
  for (const auto& root : profile.areas) {
    char letter = root.empty() ? 0 : ascii::upper(root[0]);
    // The length test comes first, so root[1] is there to be read. "C:\" is the shortest root that
    // passes; "C:\PG" fails for want of the final backslash.
    if (root.size() < 3 || letter < 'A' || letter > 'Z' || root[1] != ':' || root.back() != '\\') {
      error = "areas: \"" + root + "\" is not a DOS directory with drive and final backslash";
      return false;
    }
    if (root.size() > brimlo::kDriveRootLimit) {
      error = "areas: \"" + root + "\" is longer than 80 characters";
      return false;
    }
  }
  // The limit holds for the line as the module gets it, so the real settings text is built and
  // measured from "US=" to its CR. Roots that pass one by one can still make too long a line
  // together.
  std::string text = brimlo::settings_text(profile.personal, profile.areas, profile.privileges);
  size_t us = text.find("US=");
  if (text.find('\r', us) - us > brimlo::kSettingsLineLimit) {
    error = "areas: the US= line would be longer than the module reads (78 characters)";
    return false;
  }
  if (profile.personal.size() > brimlo::kPersonalDirLimit || profile.personal.find_first_of(" \t") != std::string::npos) {
    error = "personal: one word of at most 69 characters";
    return false;
  }
  return true;
}

}  // namespace host
