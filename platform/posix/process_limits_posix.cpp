/*
 * Caps the processor time and address space of the calling process through setrlimit, setting soft
 * and hard limit alike, so that an unprivileged process cannot raise them again.
 */
#include <sys/resource.h>

#include "platform/process_limits.h"

namespace process_limits {

namespace {

bool lower(int resource, rlim_t value) {
  struct rlimit current;
  if (getrlimit(resource, &current) != 0) return false;
  // Never raise a bound the caller's environment already set lower.
  if (current.rlim_max != RLIM_INFINITY && current.rlim_max < value) value = current.rlim_max;
  struct rlimit wanted = {value, value};
  return setrlimit(resource, &wanted) == 0;
}

}  // namespace

bool limit_self(unsigned cpu_seconds, uint64_t address_space_bytes) {
  bool cpu = lower(RLIMIT_CPU, cpu_seconds);
  // Tried even when the processor limit was refused.
  bool memory = address_space_bytes == 0 || lower(RLIMIT_AS, static_cast<rlim_t>(address_space_bytes));
  return cpu && memory;
}

}  // namespace process_limits
