// The Windows build links no archive library: --diz says so and is refused.
#include "utility/archive_descriptions.h"

namespace sorvik {

bool archive_descriptions_available() { return false; }

std::string archive_description_of(const char*) { return {}; }

}  // namespace sorvik
