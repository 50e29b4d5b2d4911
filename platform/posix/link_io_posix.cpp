#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/link_io.h"

namespace link_io {

namespace {

volatile sig_atomic_t g_stop = 0;

void on_stop(int) { g_stop = 1; }

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void prepare_process(unsigned file_mode, unsigned dir_mode) {
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGCHLD, SIG_DFL);
  set_handler(SIGHUP, on_stop);
  set_handler(SIGTERM, on_stop);
  set_handler(SIGINT, on_stop);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // The front gives its own files their modes explicitly; the mask is for
  // what the module's children make.
  umask(static_cast<mode_t>(~(file_mode | dir_mode) & 0777));
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) continue;
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

void silence_standard_error() {
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return;
  dup2(null_fd, 2);
  close(null_fd);
}

bool stop_requested() { return g_stop != 0; }

long read_link(unsigned char* buffer, size_t size, int timeout_ms) {
  const int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
  for (;;) {
    if (g_stop) return kLinkError;
    int wait = -1;
    if (deadline >= 0) {
      int64_t left = deadline - now_ms();
      if (left <= 0) return kTimedOut;
      wait = static_cast<int>(left);
    }
    pollfd p{0, POLLIN, 0};
    int ready = poll(&p, 1, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return kLinkError;
    }
    if (ready == 0) continue;  // the deadline test above ends it
    ssize_t n = read(0, buffer, size);
    if (n > 0) return n;
    if (n == 0) return 0;
    if (errno == EINTR || errno == EAGAIN) continue;
    // A pty whose other side closed reports EIO: a hang-up.
    return errno == EIO ? 0 : kLinkError;
  }
}

bool write_link(const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(1, at, size);
    if (n < 0 && errno == EINTR) {
      if (g_stop) return false;
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      pollfd p{1, POLLOUT, 0};
      poll(&p, 1, 1000);
      continue;
    }
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool link_hung_up() {
  pollfd p{0, POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) == 0) return false;
  // Lines the user sent before hanging up are still his: the link counts as
  // gone once they have been read.
  int waiting = 0;
  return ioctl(0, FIONREAD, &waiting) != 0 || waiting == 0;
}

int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(int ms) {
  timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR && !g_stop) {
  }
}

}  // namespace link_io
