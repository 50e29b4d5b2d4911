// Failed password logins, counted per callsign across connections: a
// callsign that failed kLoginFailuresAllowed times within the window is
// refused, whoever connects, until fewer failures fall in the last window.
// The count lives in LOGINS.DAT in the PG directory, replaced whole under
// the lock file LOGINS.LCK beside it.
#pragma once

#include <cstdint>
#include <string>

namespace host {

constexpr int kLoginFailuresAllowed = 5;
constexpr int64_t kLoginFailureWindowSeconds = 15 * 60;

// The record is text, a line "CALL T1 T2 ..." per callsign with the times
// (seconds since 1970) of its failures in the window, oldest first.

// Seconds until the callsign may try again; 0 when it may now.
int64_t seconds_refused(const std::string& record, const std::string& call, int64_t now);
// The record with the callsign's failure at `now` added (or, after a
// successful login, all of its failures gone); failures older than the
// window drop out for every callsign.
std::string with_login(const std::string& record, const std::string& call, bool succeeded, int64_t now);

// The same on the record in the PG directory, at the present time.  When
// the record cannot be used the login is not held up; the reason goes to
// the log.
int64_t login_refused_seconds(const std::string& pg, const std::string& call);
void note_login(const std::string& pg, const std::string& call, bool succeeded);

}  // namespace host
