// sorvik --diz: a new archive's own description, read from the archive.
#pragma once

#include <string>

namespace sorvik {

// False where this build reads no archives (the Windows build).
bool archive_descriptions_available();

// The description the archive at a DOS path gives itself; empty when it
// gives none (or is no archive).
std::string archive_description_of(const char* dos_path);

}  // namespace sorvik
