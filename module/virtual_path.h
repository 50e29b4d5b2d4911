// The virtual drives the remote user sees and the rules that keep a user who
// is not privileged inside them.  A virtual path is "C:\GAMES\" (letter,
// colon, backslash, directories each with their backslash), at most 69
// characters; its remainder is what follows the first three characters.
#pragma once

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

// The real DOS path behind a virtual path, into `out` (kRealPathSize bytes).
// The virtual text may be longer than a virtual path (VIEW appends a file
// name).  False when there is none: for a user who is not privileged a
// letter without a root or a path that path_confined refuses; for every user
// P: without a personal directory and a result over 79 characters.
bool resolve_virtual_path(const Session& session, const char* virtual_path, char* out);

bool path_confined(const Session& session, const char* virtual_path);

// Applies a typed path word to session.virtual_path; false (path unchanged)
// when the result is refused.
bool apply_path_argument(Session& session, const char* argument);

// For a virtual path that ends with '\'.
bool target_exists(const Session& session, const char* virtual_path);

void set_working_directory(const char* real_path);

}  // namespace brimlo
