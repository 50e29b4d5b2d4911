// The station front's configuration: one INI file with a [station] section
// (drives, PG directory, module, link settings) and one [user CALL] section
// per known user, [user *] being the profile of every other callsign.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class LineEnd { Cr, CrLf, Lf };
enum class Telnet { Auto, On, Off };  // Auto: on when the callsign is asked for
enum class Charset { Cp437, Utf8 };

struct UserProfile {
  std::string call;                // the section's callsign, "*" for the default
  std::vector<std::string> areas;  // US= roots behind C:, D:, ... as DOS paths
  std::string personal;            // PR=
  int privileges = 0;              // SY= bits
  std::string password_hash;       // crypt(3) hash; empty: no password login
};

struct StationConfig {
  std::string config_file;  // as given, for --set-password
  std::string name = "STATION";
  std::string pg;           // host directory the module runs in
  std::string module;       // the brimlo program
  std::string sessions;     // holds a folder per live session; empty: the system's default
  std::string drives;       // DOS_DRIVES, entries with absolute directories
  // PATH of the module's children: the package's own helpers (FV) first.
  std::string path = "/usr/libexec/brimlo:/usr/local/bin:/usr/bin:/bin";
  std::string comspec;      // the command processor for DOS; empty: /bin/sh
  // Unset: CR for a user the node named (--call, the first line), whose
  // packet terminal wants CR; CR LF for one asked to log in, on TCP.
  std::optional<LineEnd> eol;
  Telnet telnet = Telnet::Auto;
  Charset charset = Charset::Cp437;
  double idle_minutes = 15;
  int page = 0;
  std::string log = "syslog";  // syslog, stderr or a file's path
  unsigned file_mode = 0644;
  unsigned dir_mode = 0755;
  int yapp_block = 250;
  double yapp_timeout = 300;  // seconds
  double yapp_retry = 5;      // seconds between two SI
  int yapp_tries = 12;        // SI sent at most this often
  uint64_t max_upload = 10000000;  // bytes; 0: no limit
  bool resume = false;
  bool describe_uploads = true;  // ask the uploader for the file's label
  bool yapp_checksums = true;  // offer and accept the checksum extension
  bool first_line_call = false;
  int login_tries = 3;
  double login_delay = 3;  // seconds after a wrong password
  std::map<std::string, UserProfile> users;  // by upper-cased callsign
  std::optional<UserProfile> default_profile;
};

// Reads the file; false with a message naming the line or key at fault.
// Relative directories are taken from the file's directory.
bool read_config(const std::string& path, StationConfig& config, std::string& error);

// One name = value entry of an INI text as the reader takes it, with the
// line (counted from 1) that holds it; a value continued on an indented
// line is one more entry of the same name on that line.
struct IniEntry {
  int line = 0;
  std::string section, name, value;  // as inih gives them, not trimmed
};

// Every entry of an INI text, by the very rules and line splitting
// read_config uses; `line_starts`, when given, gets the offset of each line
// inih reads.  Gives 0, or the first line that is no INI line.
int ini_entries(std::string_view text, std::vector<IniEntry>& entries, std::vector<size_t>* line_starts = nullptr);

// Whose profile a section's name is, as the reader takes it: "user g4abc-7"
// -> "G4ABC", "user *" -> "*"; empty for a section that is no user's.
std::string user_of_section(std::string_view section);

// The callsign without its SSID and portable suffix, upper-cased:
// "g4abc-7" -> "G4ABC", "G4ABC/P" -> "G4ABC".
std::string base_call(const std::string& call);

// The profile for a callsign (its SSID dropped): its own section, else the
// default profile, else none.
const UserProfile* profile_for(const StationConfig& config, const std::string& call);

// Checks that a profile fits the fields the module reads.
bool validate_profile(const UserProfile& profile, std::string& error);

}  // namespace host
