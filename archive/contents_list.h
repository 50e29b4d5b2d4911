// The archive viewer's answer: an archive's contents list in name, size,
// date and time columns, or one line saying why there is none.  CR LF lines
// in code page 437, as every reply the module passes on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "archive/archive_walk.h"

namespace contents_list {

// Writes the answer for the file at host_path through `out`, piece by
// piece, so that a long list is never held whole.  `shown_name` names the
// file in it (the caller's choice: never the station's host path).  True
// when a whole list was given.
bool write(const std::string& host_path, const std::string& shown_name, const archive_walk::Limits& limits,
           const std::function<void(std::string_view)>& out);

}  // namespace contents_list
