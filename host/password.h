// Passwords of users who log in over links that vouch for no callsign
// (telnet and other TCP links).  Only yescrypt hashes are kept, always of
// the password's UTF-8 text: a link delivers code page 437 bytes whatever
// its charset, and they are turned back into UTF-8 before the comparison,
// so one password matches however the link spells it (an ASCII password is
// the same bytes either way).
#pragma once

#include <string>

#include "host/config.h"

namespace host {

// The text a password typed at the operator's terminal is hashed as: its
// UTF-8 as a link would deliver it (each character as the code page 437
// glyph it travels as).  False with the reason when no link could deliver
// it (not UTF-8, a character code page 437 lacks, a control character).
bool password_from_terminal(const std::string& typed, std::string& text, std::string& reason);

// The text of a password as a link delivered it (code page 437 bytes).
std::string password_from_link(const std::string& line);

// A new yescrypt hash of the password; empty when the library fails.
std::string hash_password(const std::string& password);

// True when the password matches the stored hash.  An empty or malformed
// hash matches nothing, and costs the same hash work as a wrong password.
bool password_matches(const std::string& password, const std::string& hash);

// True when the line typed at the Password prompt opens the profile (null:
// an unknown or invalid callsign).  Every case costs the same hash work.
bool login_accepted(const UserProfile* profile, const std::string& line);

// The config file's text with the user's password line set to the hash: the
// line replaced in the user's section, or added to it, or a new section
// appended.  Sections are found as the reader finds them.  Everything else
// stays as it was.
std::string with_password(const std::string& config_text, const std::string& call, const std::string& hash);

// True when `after` reads, by the reader's rules, as `before` does except
// that the user's password is the hash; else false with what differs.
bool password_set_as_intended(const std::string& before, const std::string& after, const std::string& call,
                              const std::string& hash, std::string& error);

// --set-password: reads the new password (twice on a terminal, once from a
// pipe), hashes it and rewrites the config file whole under a lock: the
// file a link leads to, with its owner, group and mode, less any right of
// others, and only once the new file reads back as meant.
// Gives the exit status.
int set_password_command(const std::string& config_file, const std::string& call);

}  // namespace host
