// The DOS search pattern that LIST and LABEL build from a path: drive,
// directory, name and extension, with "*" standing in for a missing name and
// ".*" for a missing extension.  "D:\FILES\GAMES\" searches
// "D:\FILES\GAMES\*.*", "D:\FILES\README" searches "D:\FILES\README.*".
#pragma once

#include <cstddef>

namespace brimlo {

// Room for a 79-character path with "*.*" added; entry paths built on the
// prefix may be longer and are checked by their users.
constexpr size_t kPatternSize = 96;

struct SearchPattern {
  char prefix[kPatternSize];   // drive and directory, ending with '\' (or ':')
  size_t prefix_length;
  char pattern[kPatternSize];  // prefix, name or "*", extension or ".*"
};

// The directory part is written with '\' only and without "." and ".."
// components (".." never above the root, as DOS walks it), so that the
// entry paths built on the prefix are the paths the label file stores.  A
// final "." or ".." names a directory, as it does for DOS.  False when the
// pattern does not fit.
bool build_search_pattern(const char* path, SearchPattern& out);

}  // namespace brimlo
