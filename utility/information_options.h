// --help and --version: answered before the screen is set up, as plain
// lines on standard output, so that they work from any shell and in scripts.
#pragma once

#include <cstdio>

namespace sorvik {

// True when the first argument is "--help" or "--version" and its answer
// was written to out.  Any other argument is left to the run, which names
// it in its "Invalid command" line.
bool answer_information_option(int argc, char** argv, std::FILE* out);

}  // namespace sorvik
