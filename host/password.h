// Passwords of users who log in over links that vouch for no callsign
// (telnet and other TCP links).  Only yescrypt hashes are kept.
#pragma once

#include <string>

namespace host {

// A new yescrypt hash of the password; empty when the library fails.
std::string hash_password(const std::string& password);

// True when the password matches the stored hash.  An empty or malformed
// hash matches nothing.
bool password_matches(const std::string& password, const std::string& hash);

// The config file's text with the user's password line set to the hash: the
// line replaced in the user's section, or added to it, or a new section
// appended.  Everything else stays as it was.
std::string with_password(const std::string& config_text, const std::string& call, const std::string& hash);

// --set-password: reads the new password (twice on a terminal, once from a
// pipe), hashes it and rewrites the config file whole under a lock.
// Gives the exit status.
int set_password_command(const std::string& config_file, const std::string& call);

}  // namespace host
