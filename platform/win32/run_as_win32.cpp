/*
 * Gives an empty string whatever the argument, which is never read.
 */
#include "platform/run_as.h"

namespace dos {

std::string owner_to_run_as(const char*) { return ""; }

}  // namespace dos
