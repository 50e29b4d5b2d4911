// The station front's log: what outside text may look like in it, and
// where the lines go when the system log cannot take them.  The cases of
// the second kind run in a child with its own standard streams, since the
// sink is the process's own and standard error's place decides the answer.
#include "platform/system_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(system_log, FieldsAndLinesCarryNoRawQuoteControlOrHighByte) {
  struct Case {
    const char* name;
    std::string text, field, line;
  } cases[] = {
      {"plain", "CD GAMES", "CD GAMES", "CD GAMES"},
      {"quote and backslash", "A\"B\\C", "A\\\"B\\\\C", "A\"B\\C"},
      {"escape sequence", "\x1b[2J\x9b" "2J", "\\x1b[2J\\x9b2J", "\\x1b[2J\\x9b2J"},
      {"line end, delete, high half", std::string("a\r\nb\x7f\xff\0", 7), "a\\x0d\\x0ab\\x7f\\xff\\x00",
       "a\\x0d\\x0ab\\x7f\\xff\\x00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(system_log::escaped(c.text), c.field) << c.name;
    EXPECT_EQ(system_log::line_safe(c.text), c.line) << c.name;
    // A field once escaped passes the line's rule unchanged.
    EXPECT_EQ(system_log::line_safe(c.field), c.field) << c.name;
  }
}


std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

struct Outcome {
  int sink = -1;       // the Sink the child was given, as a number
  std::string notice;  // as open_log said it
  std::string stderr_bytes;
};

// Opens the log as syslog with the given socket path and writes one line;
// standard input and output are /dev/null, standard error a file, or the
// same file as standard output when `stderr_is_link`.
Outcome open_in_child(const std::string& dir, const std::string& socket_path, bool stderr_is_link) {
  const std::string err_path = dir + "/stderr", notice_path = dir + "/notice";
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null_fd, 0);
    dup2(stderr_is_link ? err_fd : null_fd, 1);
    dup2(err_fd, 2);
    system_log::Opened opened = system_log::open_log(system_log::Sink::Syslog, "", "logtest", socket_path);
    system_log::log_line("a session line");
    std::ofstream(notice_path) << static_cast<int>(opened.sink) << "\n" << opened.notice;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  std::istringstream said(read_all(notice_path));
  said >> outcome.sink;
  said.get();
  std::getline(said, outcome.notice);
  outcome.stderr_bytes = read_all(err_path);
  return outcome;
}

TEST(SystemLog, WithoutItsSocketTheLogGoesToStandardErrorUnlessThatIsTheLink) {
  char dir_template[] = "/tmp/system-log.XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string socket_path = dir + "/log";
  int listener = socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::ofstream(dir + "/plain") << "not a socket";

  const struct Case {
    const char* name;
    std::string socket;
    bool stderr_is_link;
    system_log::Sink sink;
    const char* notice;  // a part of it; "" for none at all
  } cases[] = {
      {"socket there", socket_path, false, system_log::Sink::Syslog, ""},
      {"no socket", dir + "/missing", false, system_log::Sink::Stderr, "logging to standard error"},
      {"a file, not a socket", dir + "/plain", false, system_log::Sink::Stderr, "logging to standard error"},
      {"no socket, standard error is the link", dir + "/missing", true, system_log::Sink::Syslog,
       "standard error is the link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = open_in_child(dir, c.socket, c.stderr_is_link);
    EXPECT_EQ(o.sink, static_cast<int>(c.sink));
    if (*c.notice == '\0') {
      EXPECT_EQ(o.notice, "");
    } else {
      EXPECT_NE(o.notice.find(c.notice), std::string::npos) << o.notice;
      EXPECT_NE(o.notice.find(c.socket), std::string::npos) << o.notice;
    }
    const bool on_stderr = o.stderr_bytes.find("logtest[") != std::string::npos &&
                           o.stderr_bytes.find("]: a session line\n") != std::string::npos;
    EXPECT_EQ(on_stderr, c.sink == system_log::Sink::Stderr) << o.stderr_bytes;
  }
  close(listener);
  std::string cleanup = "rm -rf '" + dir + "'";
  EXPECT_EQ(std::system(cleanup.c_str()), 0);
}

}  // namespace
