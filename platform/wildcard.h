// DOS wildcard matching of one name against one pattern, shared by every
// implementation of the directory search.
//
// Both the pattern and the name are split at their last dot into a name part
// and an extension part (a name without a dot has an empty extension), and
// the parts are matched separately, as DOS matches the two fields of a
// directory entry:
//
// - '*' matches the rest of its part, whatever follows it in the pattern's
//   part is ignored ("A*B" is "A*");
// - '?' matches any one character, or nothing once the name's part has run
//   out, so "README.?" matches "README" and "A??" matches "A";
// - every other character matches itself, the letters a to z without regard
//   to case; other bytes (code page 437) only themselves.
//
// Consequences kept from DOS: "*.*" matches every name; a pattern ending in
// ".*" also matches names without a dot ("README.*" matches "README"); a
// pattern without a dot matches only names without one ("*" matches
// "README" but not "README.TXT").
//
// Host names longer than 8.3 are matched in full, with no part cut to eight
// or three characters, so "LONGFILENAME.TEXT" matches "*.TEXT" and
// "LONG*.*" but not "*.TEX".  A name with several dots splits at the last
// one: "A.B.ZIP" has the name part "A.B" and matches "*.ZIP".
#pragma once

#include <string_view>

namespace dos {

// True when the pattern holds '*' or '?'.
bool has_wildcards(std::string_view pattern);

bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace dos
