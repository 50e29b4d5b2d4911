// The clock, as the label file stamps its records.
#pragma once

#include <cstdint>

namespace dos {

// Seconds since 1970-01-01 00:00:00 UTC, as the label file stores them.
int32_t clock_seconds();

}  // namespace dos
