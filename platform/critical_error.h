// How the program answers DOS critical errors, set once in its entry
// sequence before any file is touched.
#pragma once

namespace dos {

// Every DOS critical error is answered Ignore: the call fails and no prompt
// waits for an operator who is not there.
void install_critical_error_handler();

}  // namespace dos
