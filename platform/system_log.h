// Where the station front reports connects, command lines, transfers and
// disconnects: the system log, standard error or a file of its own.
#pragma once

#include <string>

namespace system_log {

enum class Sink { Syslog, Stderr, File };

constexpr const char* kSyslogSocket = "/dev/log";

struct Opened {
  Sink sink;           // where the lines really go
  std::string notice;  // why that is not the sink asked for; "" when it is
};

// Opens the sink; for File, `file` is the host path, appended to (created
// with `file_mode`).  A file that cannot be opened leaves the lines to the
// system log, and the system log without its socket (a container, a chroot,
// no syslog daemon: it would drop every line in silence) leaves them to
// standard error, where the service manager's journal takes them.
Opened open_log(Sink sink, const std::string& file, unsigned file_mode, const std::string& ident,
                const std::string& syslog_socket = kSyslogSocket);

// One line; a line end is added.
void log_line(const std::string& text);
// The same at warning level (failed logins, refused paths).
void log_warning(const std::string& text);

}  // namespace system_log
