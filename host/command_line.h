// What the host may pass to the module.  The module's arguments travel in
// the DOS command tail: at most 127 characters, words separated by blanks,
// no double quotes (the module's start-up code would take them as quoting and
// hand it other words than the user typed), no control characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

constexpr size_t kCommandTailLimit = 127;

// A callsign: 1 to 6 letters and digits with at least one digit, none of
// the DOS device names (COM1, LPT1, ...), optionally a portable suffix
// "/P" (1 to 4 letters and digits), optionally "-SSID" with SSID 0 to 15.
// Its base (without suffix and SSID) names the profile and the state file,
// a bare DOS name in the session's own folder.
bool callsign_valid(std::string_view callsign);
extern const char* const kCallsignRule;

struct CheckedLine {
  bool accepted = false;
  std::vector<std::string> words;  // code page 437 bytes, as the module gets them
  std::string refusal;             // why the line was not sent
};

// Splits a typed line (code page 437 bytes) into the module's command words and checks that
// the whole command tail " CALL FLAG WORD ..." fits.  A line longer than the
// link takes never gets here: the link refuses it whole (Link::Read::TooLong).
CheckedLine check_command_line(std::string_view typed, std::string_view callsign, std::string_view flag);

// The command tail that a vector of arguments makes: each preceded by a blank.
size_t command_tail_length(const std::vector<std::string>& arguments);

}  // namespace host
