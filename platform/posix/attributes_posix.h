// The DOS attributes of a host entry.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

namespace dos {

// From the entry's status and its name as stored (a leading '.' hides it).
uint8_t attributes_of(const struct stat& st, std::string_view name);

}  // namespace dos
