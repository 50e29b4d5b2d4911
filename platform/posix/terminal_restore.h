// Puts a terminal back as it was found, on every way out: the orderly one
// (the back end's shutdown) and the abrupt ones (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, a crash signal, an uncaught exception), where only
// async-signal-safe calls may be made.
#pragma once

#include <string>

namespace console::posix {

// Remembers the terminal modes of fd, and the bytes that undo what the back
// end did to the terminal (leave the alternate screen, show the cursor, ...),
// and installs the handlers once.  Call before changing the terminal.
void remember_terminal(int fd);
void set_restore_bytes(const std::string& bytes);

// The abrupt way: writes the restore bytes and puts the modes back.  Safe in
// a signal handler.  Does nothing when nothing is remembered.
void restore_terminal_now();

// After an orderly restore: nothing is left to undo.
void forget_terminal();

}  // namespace console::posix
