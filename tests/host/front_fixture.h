// A station for driving the built station-host as a node does: the link is
// one end of a socketpair on its standard input and output, it starts with
// an empty environment, "/" as working directory and umask 0, with SIGCHLD
// ignored (as ax25d leaves it) and standard error closed.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/station.h"

namespace front_test {

class FrontStation : public station::TempStation {
 public:
  // Areas: files/ (C: of every user) with a few files, users/<call>/ (P:).
  FrontStation();
  // The config file: [station] lines, then the given extra text.
  void write_config(const std::string& station_extra, const std::string& users);
  std::string config_path() const { return path("station.ini"); }
  std::string log_text() const;
};

class Link {
 public:
  // `stderr_on_link`: standard error is the link too, as inetd leaves it.
  // `data_limit`: bytes of data memory the front may take (0: the default).
  explicit Link(const std::vector<std::string>& args, bool stderr_on_link = false, size_t data_limit = 0);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  void send(std::string_view bytes);
  // Everything received until `marker` appears (it included), or the time
  // runs out; the bytes taken are gone from the buffer.
  std::string read_until(std::string_view marker, int timeout_ms = 10000);
  // One byte, or -1 after the time or at the end of the link.
  int read_byte(int timeout_ms = 10000);
  // What came until the link closed.
  std::string read_to_end(int timeout_ms = 10000);
  // Closes our end: the node hangs up.
  void hang_up();
  // Ends what we send and keeps reading: a half-closed link.
  void end_sending();
  // The exit status once the process ended, -1 when it did not in time.
  int wait_exit(int timeout_ms = 10000);
  pid_t pid() const { return pid_; }

 private:
  bool fill(int timeout_ms);
  int fd_ = -1;
  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::string buffer_;
};

// The arguments for a user the node names.
std::vector<std::string> node_args(const FrontStation& s, const std::string& call);

// The prompt line as it leaves with eol = cr.
std::string prompt(const std::string& virtual_path);

// True when a process with this id or group still runs.
bool process_alive(pid_t pid);
// Waits at most timeout_ms for the process to be gone: one killed by
// another's hand may stay a zombie until its new parent reaps it.
bool process_ends(pid_t pid, int timeout_ms = 5000);

// A line from a FIFO, waiting at most timeout_ms; empty when none came.
// What a test's script writes there says how far it has come.
std::string read_fifo_line(const std::string& path, int timeout_ms = 10000);

}  // namespace front_test
