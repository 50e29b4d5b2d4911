// The station as the harness plays it: who is connected, with which rights,
// which DOS drives and file areas stand behind the user, and where the
// harness's own folders are.  Read from a small "key = value" file and from
// "--key=value" options; relative host folders are taken from the file's
// folder (or, for options, from the working directory).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

struct StationConfig {
  std::string station = "STATION";  // name at the BBS prompt and in I
  std::string callsign;             // the connected user; checked when the link starts
  int sy_bits = 0;                  // SY= privilege bits
  std::string drives;               // DOS_DRIVES for the module and the harness, absolute
  std::vector<std::string> areas;   // US= words: the real roots behind C:, D:, ...
  std::string personal;             // PR=: the personal directory behind P:
  std::string pg;                   // host folder the module runs in
  std::string downloads;            // host folder where YGET's files land
  std::string uploads;              // host folder YPUT takes files from
  std::string module;               // the brimlo program
};

// Applies one setting.  False with a message for an unknown key or a value
// that does not parse.
bool apply_setting(StationConfig& config, std::string_view key, std::string_view value,
                   const std::string& base_dir, std::string& error);

// Reads a configuration file; the message names the line at fault.
bool read_config_file(const std::string& path, StationConfig& config, std::string& error);

// Checks what the module will be given: the US= and PR= values must fit the
// lines and fields the module reads, or it would silently lose a drive.
bool validate_config(const StationConfig& config, std::string& error);

// USRINFO.DAT as written before every run: PR=, US=, SY= lines, CR LF.
std::string usrinfo_text(const StationConfig& config);

// The keys, for the usage text.
std::string settings_help();

}  // namespace host
