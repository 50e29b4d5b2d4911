// The critical-error hook on Win32.
#include <windows.h>

#include "platform/critical_error.h"

namespace dos {

void install_critical_error_handler() {
  // Every hard error is answered as Ignore would: the call fails and no
  // dialog waits for an operator who is not there.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX);
}

}  // namespace dos
