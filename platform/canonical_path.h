// Where a DOS path really leads once every symbolic link (or, on Windows,
// junction) on the way is followed.  The module uses it to keep a user who
// is not privileged from leaving the file areas through a link that someone
// placed inside them.
#pragma once

#include <string>

namespace dos {

// The place `dos_path` reaches, every link followed, as a DOS path on the
// drive that holds it ("D:\FILES\GAMES", "D:\" for a root), spelled as the
// host stores it.  Components that do not exist are kept as written, so a
// file about to be created has a place too.  Two paths that reach the same
// place give the same text, so places compare as plain strings: the place is
// named on the drive whose root (itself followed) holds it most closely, the
// first letter among equal ones.
//
// False when there is no such place: the path cannot be spelled or its drive
// does not exist, the place lies on no drive, a link on the way is broken or
// loops (whatever would be created through it lies nowhere known), or the
// way cannot be read.
bool canonical_path(const char* dos_path, std::string& out);

// Whether `place` is `bound` or lies below it; both as canonical_path gives
// them.
bool place_within(const std::string& place, const std::string& bound);

}  // namespace dos
