// The form in which a file's path is recorded: as the rebuild's walk spells
// it, so that a record set from elsewhere (an upload, an import) is the one
// the walk finds and carries over.
#pragma once

#include <string>
#include <string_view>

namespace labels {

// "c:\files\.\new\..\x.zip" -> "C:\FILES\X.ZIP": the drive, the components
// folded as DOS folds them (empty ones and "." dropped, ".." taking back the
// last), joined by backslashes, letters a to z in upper case.  A path
// without a drive keeps none.
std::string record_path(std::string_view dos_path);

}  // namespace labels
