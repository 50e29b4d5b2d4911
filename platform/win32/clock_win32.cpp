// The clock on Win32: the system time counts 100 ns steps from 1601.
#include <windows.h>

#include "platform/clock.h"

namespace dos {

int32_t clock_seconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value;
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  return static_cast<int32_t>(static_cast<int64_t>(value.QuadPart / 10000000ULL) -
                              11644473600LL);
}

void pause_ms(int ms) { Sleep(static_cast<DWORD>(ms < 1 ? 1 : ms)); }

}  // namespace dos
