/*
 * Reads one line from standard input, with echo off while it reads if that is a terminal, then
 * puts the saved modes back.
 */
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/terminal_input.h"

namespace terminal_input {

bool is_terminal() { return isatty(0) == 1; }

bool read_hidden_line(std::string& line) {
  termios saved{};
  const bool terminal = is_terminal() && tcgetattr(0, &saved) == 0;
  if (terminal) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(0, TCSAFLUSH, &quiet);
  }
  line.clear();
  bool any = false;
  char c;
  ssize_t n;
  // One byte at a time, so that input after the newline stays for the next reader.
  while ((n = read(0, &c, 1)) == 1) {
    any = true;
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  if (terminal) tcsetattr(0, TCSAFLUSH, &saved);
  return any;
}

}  // namespace terminal_input
