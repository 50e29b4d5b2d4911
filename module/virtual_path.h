// The virtual drives the remote user sees and the rules that keep a user who
// is not privileged inside them.  A virtual path is "C:\GAMES\" (letter,
// colon, backslash, directories each with their backslash), at most 69
// characters; its remainder is what follows the first three characters.
#pragma once

#include <string>
#include <vector>

#include "module/session.h"

namespace brimlo {

// personal_root from PR=: " ~ " when empty, else drive, value, backslash.
void build_personal_root(Session& session, int current_dos_drive);

// False when P: has no directory behind it (an empty or oversized PR=): then
// P:\ is a drive root that holds nothing and no host path is formed on P:.
bool has_personal_root(const Session& session);

// "C:\" and the like: letter, colon, backslash and nothing more.
bool is_drive_root(const char* virtual_path);

bool drive_letter_valid(const Session& session, char letter);

// The places the user's own roots (the drive slots in use and the personal
// directory) reach once every link is followed.  A link inside an area that
// leads out of all of them is, for a user who is not privileged, a name that
// does not exist; a privileged user follows links as written.
class AreaBounds {
 public:
  explicit AreaBounds(const Session& session) : session_(session) {}
  // Whether a real DOS path stays in the user's areas, every link on the way
  // followed; a last component with wildcards is judged by its directory.
  // Always true for a privileged user.
  bool holds(const char* real_path) const;

 private:
  const Session& session_;
  mutable bool known_ = false;
  mutable std::vector<std::string> places_;
};

// The real DOS path behind a virtual path, into `out` (kRealPathSize bytes).
// The virtual text may be longer than a virtual path (VIEW appends a file
// name).  False when there is none: for a user who is not privileged a
// letter without a root or a path that path_confined refuses; for every user
// P: without a personal directory and a result over 79 characters; for a
// user who is not privileged also a path that a link takes out of the areas.
bool resolve_virtual_path(const Session& session, const char* virtual_path, char* out);

bool path_confined(const Session& session, const char* virtual_path);

// Applies a typed path word to session.virtual_path; false (path unchanged)
// when the result is refused.
bool apply_path_argument(Session& session, const char* argument);

// For the paths handed to the host (YGET, YPUT, TYPE, a listing), which the
// host then follows: false when a link takes the path of a user who is not
// privileged out of the areas.  A path with no real path at all is left to
// the host, which refuses it itself.
bool host_may_follow(const Session& session, const char* virtual_path);

// For a virtual path that ends with '\'.
bool target_exists(const Session& session, const char* virtual_path);

void set_working_directory(const char* real_path);

}  // namespace brimlo
