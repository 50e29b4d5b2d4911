/*
 * Checks what a user enters before it goes to the module: the form of a callsign, and the
 * characters and length of a typed line. check_command_line splits the line into words and counts
 * the command tail they make together with callsign and flag. A refused line comes back with a
 * message and no words.
 */
#include "host/command_line.h"

#include <algorithm>
#include "platform/ascii.h"
#include "platform/dos_rules.h"

namespace host {

const char* const kCallsignRule =
    "a callsign is 1 to 6 letters and digits with at least one digit, optionally followed by /SUFFIX "
    "and by -SSID (0 to 15)";

namespace {

bool letters_and_digits(std::string_view text, size_t longest) {
  return !text.empty() && text.size() <= longest &&
         std::all_of(text.begin(), text.end(), ascii::is_letter_or_digit);
}

}  // namespace

bool callsign_valid(std::string_view callsign) {
  // Cut at the first dash, then at the first slash: AB1C/P-7 gives base AB1C, suffix P and SSID 7.
  // A second dash stays in the SSID and fails the digit test there.
  size_t dash = callsign.find('-');
  std::string_view call = callsign.substr(0, dash);
  size_t slash = call.find('/');
  std::string_view base = call.substr(0, slash);
  if (!letters_and_digits(base, 6) || std::none_of(base.begin(), base.end(), ascii::is_digit)) return false;
  // DOS opens a device's name in every directory: a state file called CON
  // would write the user's path to the screen.
  if (dos::device_name(base)) return false;
  if (slash != std::string_view::npos && !letters_and_digits(call.substr(slash + 1), 4)) return false;
  if (dash == std::string_view::npos) return true;
  std::string_view ssid = callsign.substr(dash + 1);
  if (ssid.empty() || ssid.size() > 2) return false;
  int value = 0;
  for (char c : ssid) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  // 0 and 15 pass; 16 is too large, and 07 is refused for its leading zero.
  return value <= 15 && !(ssid.size() == 2 && ssid[0] == '0');
}

size_t command_tail_length(const std::vector<std::string>& arguments) {
  size_t length = 0;
  // One blank goes before each word: DIR and A.TXT count 4 + 6 = 10.
  for (const auto& a : arguments) length += 1 + a.size();
  return length;
}

CheckedLine check_command_line(std::string_view typed, std::string_view callsign, std::string_view flag) {
  CheckedLine line;
  // The 2 stands for the blanks before callsign and flag.
  const size_t fixed = 2 + callsign.size() + flag.size();
  const auto too_long = [&](size_t tail) {
    line.refusal = "line too long: the module's command line would be " + std::to_string(tail) +
                   " characters, and only " + std::to_string(kCommandTailLimit) + " fit (" +
                   std::to_string(kCommandTailLimit - fixed - 1) + " for what you type)";
  };
  std::string bytes(typed);
  for (char c : bytes) {
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
      line.refusal = "a control character cannot be passed to the file area";
      return line;
    }
  }
  if (bytes.find('"') != std::string::npos) {
    line.refusal = "a double quote cannot be passed to the file area";
    return line;
  }

  for (std::string_view word : ascii::words(bytes)) line.words.emplace_back(word);
  size_t tail = fixed + command_tail_length(line.words);
  if (tail > kCommandTailLimit) {
    too_long(tail);
    line.words.clear();
    return line;
  }
  line.accepted = true;
  return line;
}

}  // namespace host
