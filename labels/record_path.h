// The form in which a file's path is recorded: as the rebuild's walk spells
// it, so that a record set from elsewhere (an upload, an import) is the one
// the walk finds and carries over.
#pragma once

#include <string>
#include <string_view>

#include "labels/label_file.h"

namespace labels {

// "c:\files\.\new\..\x.zip" -> "C:\FILES\X.ZIP": the drive, the components
// folded as DOS folds them (empty ones and "." dropped, ".." taking back the
// last), joined by backslashes, letters a to z in upper case.  A path
// without a drive keeps none.
std::string record_path(std::string_view dos_path);

// The path of the entry `name` in the folder `prefix` (drive and
// directories, ending in a backslash), written with its zero byte to the
// kPathSize bytes at `out`.  False, `out` untouched, when no record could
// hold it (80 characters or more): such an entry is left out, never cut
// into the path of another.
bool path_in_folder(std::string_view prefix, std::string_view name, char* out);

}  // namespace labels
