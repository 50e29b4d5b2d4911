// Where the station front reports connects, command lines, transfers and
// disconnects: the system log, standard error or a file of its own.
#pragma once

#include <string>

namespace system_log {

enum class Sink { Syslog, Stderr, File };

// Opens the sink; for File, `file` is the host path, appended to (created
// with `file_mode`).  False when the file cannot be opened; the log then
// goes to the system log.
bool open_log(Sink sink, const std::string& file, unsigned file_mode, const std::string& ident);

// One line; a line end is added.
void log_line(const std::string& text);
// The same at warning level (failed logins, refused paths).
void log_warning(const std::string& text);

}  // namespace system_log
