#include "platform/win32/command_line.h"

namespace dos {

void append_argument(std::string& command_line, std::string_view argument) {
  if (!command_line.empty()) command_line += ' ';
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    command_line.append(argument);
    return;
  }
  command_line += '"';
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote gets one more.
    if (c == '"') backslashes = backslashes * 2 + 1;
    command_line.append(backslashes, '\\');
    backslashes = 0;
    command_line += c;
  }
  // Before the closing quote too.
  command_line.append(backslashes * 2, '\\');
  command_line += '"';
}

}  // namespace dos
