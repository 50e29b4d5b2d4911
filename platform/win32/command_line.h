// Win32 command lines: a child program gets one string and splits it into
// its arguments itself, by the rules of the C runtime's start-up code.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Appends one argument so that the child's runtime splits it back out byte
// for byte: quoted when it holds a blank, a tab or a quote or is empty, each
// quote escaped with a backslash, and backslashes doubled only where they
// stand before a quote.
void append_argument(std::string& command_line, std::string_view argument);

}  // namespace dos
