// Bounds a program sets on itself before it reads untrusted input, so that a
// hostile file costs at most this much whatever the code below does.
#pragma once

#include <cstdint>

namespace process_limits {

// Caps the processor time (the process is stopped past it) and the address
// space (allocations past it fail; 0 leaves it as it is).  False when the
// system refused either.
bool limit_self(unsigned cpu_seconds, uint64_t address_space_bytes);

}  // namespace process_limits
