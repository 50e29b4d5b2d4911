// The clock, as the label file stamps its records.
#pragma once

#include <cstdint>

namespace dos {

// Seconds since 1970-01-01 00:00:00 UTC, as the label file stores them.
int32_t clock_seconds();

// Waits about this many milliseconds (at least one): for the short polls
// of one process waiting on another's brief step.
void pause_ms(int ms);

}  // namespace dos
