// The clock on a POSIX host: time() already counts seconds since 1970 UTC.
#include <ctime>

#include "platform/clock.h"

namespace dos {

int32_t clock_seconds() { return static_cast<int32_t>(std::time(nullptr)); }

}  // namespace dos
