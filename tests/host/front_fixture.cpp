/*
 * Runs the built station host as a child process on one end of a socketpair and gives tests timed
 * reads, writes and waits on the other end. Received bytes pass through one buffer, so what a read
 * leaves over is there for the next. The exit status is collected once and kept, which lets the
 * destructor tell whether the child still has to be ended. The free functions watch other
 * processes and FIFOs with the same kind of time limits.
 */
#include "tests/host/front_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace front_test {

namespace {

// A steady clock, so that setting the system time cannot stretch or cut a deadline.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FrontStation::FrontStation() {
  make_dir("files/games");
  make_dir("users/n0call");
  make_dir("users/g4abc");
  write_file("files/readme.txt", "Welcome\r\nto the files\r\n");
  write_file("users/n0call/mine.txt", "my own\r\n");
}

// The extra station text must come before the users, since its keys belong to the [station]
// section that is still open.
void FrontStation::write_config(const std::string& station_extra, const std::string& users) {
  write_file("station.ini", "[station]\nname = TESTST\ndrives = C=" + path() + "\npg = " + pg() +
                                "\nmodule = " BRIMLO_EXE "\nlog = " + path("front.log") + "\nsessions = " + path("sessions") +
                                "\n" + station_extra +
                                "\n" + users);
}

std::string FrontStation::log_text() const { return exists("front.log") ? read_file("front.log") : ""; }

Link::Link(const std::vector<std::string>& args, bool stderr_on_link, size_t data_limit) {
  int fds[2];
  // Close-on-exec keeps the child from holding our end as well; with a copy of it open, the front
  // would not see the link end when we hang up. The dup2 copies below do not inherit the flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(fds[1], 0);
    dup2(fds[1], 1);
    if (stderr_on_link)
      dup2(fds[1], 2);
    else
      close(2);
    // From here relative paths start at "/", so the config path in the arguments has to be
    // absolute. Exit codes 125, 126 and 127 tell the failed setup steps apart.
    if (chdir("/") != 0) _exit(126);
    umask(0);
    // An ignored signal stays ignored across execve, so the front really starts in this state.
    signal(SIGCHLD, SIG_IGN);
    if (data_limit > 0) {
      rlimit limit{data_limit, data_limit};
      if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(125);
    }
    std::vector<char*> argv;
    std::string exe = STATION_HOST_EXE;
    argv.push_back(exe.data());
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {nullptr};
    execve(exe.c_str(), argv.data(), envp);
    _exit(127);
  }
  // Our copy of the child's end has to go, or reads would not report the end of the link after the
  // front exits.
  close(fds[1]);
  fd_ = fds[0];
}

// Hanging up first gives the front 5 seconds to end by itself before it is killed. A result of -1
// can also mean a child that died by a signal, so reaped_ is checked again before the kill.
Link::~Link() {
  if (fd_ >= 0) close(fd_);
  if (!reaped_ && pid_ > 0) {
    if (wait_exit(5000) < 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

void Link::send(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    // An interrupted write is repeated; on another error the rest is dropped without a report.
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

// False stands for time run out, end of link and read error alike.
bool Link::fill(int timeout_ms) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char chunk[65536];
  ssize_t n = read(fd_, chunk, sizeof chunk);
  if (n <= 0) return false;
  buffer_.append(chunk, static_cast<size_t>(n));
  return true;
}

// The whole buffer is searched after every read, so a marker split over two reads is found. With
// "ab>cd" and marker ">" it returns "ab>" and keeps "cd". Without the marker it returns all that
// came, so callers must check the text.
std::string Link::read_until(std::string_view marker, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    size_t at = buffer_.find(marker);
    if (at != std::string::npos) {
      std::string taken = buffer_.substr(0, at + marker.size());
      buffer_.erase(0, at + marker.size());
      return taken;
    }
    long long left = deadline - now_ms();
    if (left <= 0 || !fill(static_cast<int>(left))) {
      std::string taken;
      taken.swap(buffer_);
      return taken;
    }
  }
}

int Link::read_byte(int timeout_ms) {
  if (buffer_.empty() && !fill(timeout_ms)) return -1;
  // Through unsigned char a byte 0xFF becomes 255 and cannot be mistaken for the -1 of a failed
  // read.
  int b = static_cast<unsigned char>(buffer_[0]);
  buffer_.erase(0, 1);
  return b;
}

std::string Link::read_to_end(int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (now_ms() < deadline && fill(static_cast<int>(deadline - now_ms()))) {
  }
  std::string taken;
  taken.swap(buffer_);
  return taken;
}

void Link::hang_up() {
  if (fd_ >= 0) close(fd_);
  // Marks the end as closed, so the destructor does not close the number again. Bytes already
  // buffered can still be read.
  fd_ = -1;
}

void Link::end_sending() {
  if (fd_ >= 0) shutdown(fd_, SHUT_WR);
}

// The status is kept because a child can be waited for only once. A child ended by a signal gives
// -1 too, like a timeout. The first check comes before the deadline test, so a limit of 0 still
// asks once.
int Link::wait_exit(int timeout_ms) {
  if (reaped_) return status_;
  const long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int w = 0;
    pid_t r = waitpid(pid_, &w, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      status_ = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
      return status_;
    }
    if (now_ms() >= deadline) return -1;
    timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
}

std::vector<std::string> node_args(const FrontStation& s, const std::string& call) {
  return {"--config=" + s.config_path(), "--call=" + call};
}

std::string prompt(const std::string& virtual_path) { return "\r[Brimlo] " + virtual_path + ">\r"; }

// Signal 0 only asks whether the process exists; EPERM means it does but belongs to someone else.
// A zombie counts as alive, and a negative id asks about a group.
bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

bool process_ends(pid_t pid, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (process_alive(pid)) {
    if (now_ms() >= deadline) return false;
    timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

std::string read_fifo_line(const std::string& path, int timeout_ms) {
  // Opening without blocking returns at once even when no writer has the FIFO open yet; the
  // waiting is left to poll.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::string line;
  pollfd p{fd, POLLIN, 0};
  // The time limit applies to each wait, not to the whole line. The result keeps its line end and
  // whatever arrived behind it in the same read.
  while (line.find('\n') == std::string::npos && poll(&p, 1, timeout_ms) > 0) {
    char chunk[256];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) line.append(chunk, static_cast<size_t>(n));
    if (n == 0 && (p.revents & POLLHUP)) break;
  }
  close(fd);
  return line;
}

}  // namespace front_test
