// The critical-error hook on a POSIX host.
#include <csignal>

#include "platform/critical_error.h"

namespace dos {

void install_critical_error_handler() {
  // A POSIX host has no critical errors to answer: a missing or unready
  // drive is a failed call, and no prompt ever waits.  The Win32 build sets
  // the process error mode here.  The one failure that would otherwise end
  // the run with no status the host knows is a host that stopped reading
  // the reply: that write fails like any other, and the run ends as usual.
  // Child programs get the ordinary signal back (child_programs_posix.cpp).
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace dos
