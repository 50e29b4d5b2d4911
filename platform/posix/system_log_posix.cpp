#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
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

}  // namespace

bool open_log(Sink sink, const std::string& file, const std::string& ident) {
  g_ident = ident;
  if (sink == Sink::File) {
    // Every connection opens the log: its mode is the operator's to give.
    g_fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (g_fd >= 0) {
      g_sink = Sink::File;
      return true;
    }
    sink = Sink::Syslog;
  }
  g_sink = sink;
  if (sink == Sink::Syslog) openlog(g_ident.c_str(), LOG_PID, LOG_DAEMON);
  return sink != Sink::File;
}

void log_line(const std::string& text) { write_line(LOG_INFO, text); }
void log_warning(const std::string& text) { write_line(LOG_WARNING, text); }

}  // namespace system_log
