// Lines the operator types at a terminal that must not show on it: a new
// password.  From a pipe or file the line is read as it is.
#pragma once

#include <string>

namespace terminal_input {

bool is_terminal();

// One line from standard input without its line end, with the terminal's
// echo off while it is typed; false at the end of the input.
bool read_hidden_line(std::string& line);

}  // namespace terminal_input
