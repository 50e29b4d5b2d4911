// The clock on a POSIX host: time() already counts seconds since 1970 UTC.
#include <cerrno>
#include <ctime>

#include "platform/clock.h"

namespace dos {

int32_t clock_seconds() { return static_cast<int32_t>(std::time(nullptr)); }

void pause_ms(int ms) {
  if (ms < 1) ms = 1;
  timespec pause{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace dos
