#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/system_log.h"

namespace system_log {

namespace {

Sink g_sink = Sink::Syslog;
int g_fd = -1;
std::string g_ident;

void write_line(int level, const std::string& raw) {
  const std::string text = line_safe(raw);
  if (g_sink == Sink::Syslog) {
    syslog(level, "%s", text.c_str());
    return;
  }
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " " + g_ident + "[" + std::to_string(getpid()) + "]: " + text + "\n";
  // One write per line: many sessions append to one file at once.
  ssize_t ignored = write(g_sink == Sink::File ? g_fd : 2, line.data(), line.size());
  (void)ignored;
}

// Standard error is only a place for the log when it is not the link
// itself, as inetd and ax25d leave it: the lines would reach the user.
bool standard_error_apart() {
  struct stat err, in, out;
  if (fstat(2, &err) != 0) return false;
  const auto same = [&](int fd, struct stat& other) {
    return fstat(fd, &other) == 0 && other.st_dev == err.st_dev && other.st_ino == err.st_ino;
  };
  return !same(0, in) && !same(1, out);
}

}  // namespace

Opened open_log(Sink sink, const std::string& file, const std::string& ident, const std::string& syslog_socket) {
  g_ident = ident;
  std::string notice;
  if (sink == Sink::File) {
    // Every connection opens the log: its mode is the operator's to give.
    g_fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (g_fd >= 0) {
      g_sink = Sink::File;
      return {Sink::File, ""};
    }
    notice = "the log file " + file + " cannot be opened (" + std::strerror(errno) + "), ";
    sink = Sink::Syslog;
  }
  struct stat st;
  if (sink == Sink::Syslog && (stat(syslog_socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))) {
    if (standard_error_apart()) {
      notice += "no system log at " + syslog_socket + ": logging to standard error";
      sink = Sink::Stderr;
    } else {
      notice += "no system log at " + syslog_socket + ", and standard error is the link: set log to a file";
    }
  } else if (!notice.empty()) {
    notice += "logging to the system log";
  }
  g_sink = sink;
  if (sink == Sink::Syslog) openlog(g_ident.c_str(), LOG_PID, LOG_DAEMON);
  return {sink, notice};
}

void log_line(const std::string& text) { write_line(LOG_INFO, text); }
void log_warning(const std::string& text) { write_line(LOG_WARNING, text); }

}  // namespace system_log
