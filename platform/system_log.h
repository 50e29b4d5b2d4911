// Where the station front reports connects, command lines, transfers and
// disconnects: the system log, standard error or a file of its own.
#pragma once

#include <string>
#include <string_view>

namespace system_log {

enum class Sink { Syslog, Stderr, File };

constexpr const char* kSyslogSocket = "/dev/log";

struct Opened {
  Sink sink;           // where the lines really go
  std::string notice;  // why that is not the sink asked for; "" when it is
};

// Opens the sink; for File, `file` is the host path, appended to and left
// with the mode the operator gave it; a missing one is created for the
// owner alone.  A file that cannot be opened leaves the lines to the system
// log, and the system log without its socket (a container, a chroot, no
// syslog daemon: it would drop every line in silence) leaves them to
// standard error, where the service manager's journal takes them, unless
// standard error is closed or is the link itself (inetd, ax25d): the lines
// then stay with the system log and are lost, which the notice says.
Opened open_log(Sink sink, const std::string& file, const std::string& ident,
                const std::string& syslog_socket = kSyslogSocket);

// Text from outside (what a caller typed, a file name, a module's message)
// as it may stand in a log field: a backslash, a double quote, a control
// byte and a byte from 0x80 up are written \\, \", \xHH, so that no caller
// can forge a field or send escape sequences to an operator's terminal.
std::string escaped(std::string_view text);
// The same for a whole line, its backslashes and quotes left as they are:
// every line passes it on its way out, so that outside text logged without
// escaped() still cannot reach a terminal raw.
std::string line_safe(std::string_view line);

// One line; a line end is added.
void log_line(const std::string& text);
// The same at warning level (failed logins, refused paths).
void log_warning(const std::string& text);

}  // namespace system_log
