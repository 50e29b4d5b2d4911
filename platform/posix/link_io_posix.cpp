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
// A pipe the stop handler writes to, so that every wait of the front sees
// the signal at once, even one that arrives just before the wait begins.
int g_wake_read = -1, g_wake_write = -1;

void on_stop(int) {
  g_stop = 1;
  if (g_wake_write >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(g_wake_write, &byte, 1);
    errno = saved;
  }
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait in poll() returns at once
  sigaction(signal_number, &action, nullptr);
}

enum class Wait { Ready, TimedOut, Stopped };

// Waits until `fd` reports one of `events` (or a hang-up or error, which the
// next read or write then tells), the deadline passes (negative: none; a
// deadline already past still looks once) or a stop is requested.
Wait wait_for(int fd, short events, int64_t deadline) {
  for (;;) {
    if (g_stop) return Wait::Stopped;
    int wait = -1;
    if (deadline >= 0) {
      const int64_t left = deadline - now_ms();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd p[2] = {{fd, events, 0}, {g_wake_read, POLLIN, 0}};
    const int ready = poll(p, 2, wait);
    if (g_stop) return Wait::Stopped;
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Wait::Ready;  // the call that follows reports what is wrong
    }
    if (p[0].revents != 0) return Wait::Ready;
    if (deadline >= 0 && now_ms() >= deadline) return Wait::TimedOut;
  }
}

}  // namespace

void prepare_process(unsigned file_mode, unsigned dir_mode) {
  set_handler(SIGPIPE, SIG_IGN);
  set_handler(SIGCHLD, SIG_DFL);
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
  int wake[2];
  if (g_wake_read < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_wake_read = wake[0];
    g_wake_write = wake[1];
  }
  set_handler(SIGHUP, on_stop);
  set_handler(SIGTERM, on_stop);
  set_handler(SIGINT, on_stop);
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
    switch (wait_for(0, POLLIN, deadline)) {
      case Wait::Stopped:
        return kLinkError;
      case Wait::TimedOut:
        return kTimedOut;
      case Wait::Ready:
        break;
    }
    ssize_t n = read(0, buffer, size);
    if (n > 0) return n;
    if (n == 0) return 0;
    if (errno == EINTR || errno == EAGAIN) continue;
    // A pty whose other side closed reports EIO: a hang-up.
    return errno == EIO ? 0 : kLinkError;
  }
}

bool write_link(const void* bytes, size_t size, int timeout_ms) {
  const char* at = static_cast<const char*>(bytes);
  // Non-blocking only for the write: the descriptor may be shared with the
  // input, or with a terminal's shell once the front has ended.
  const int flags = fcntl(1, F_GETFL);
  const bool switched = flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(1, F_SETFL, flags | O_NONBLOCK) == 0;
  bool written = true;
  // The time runs from the last byte the peer took: a slow link is no
  // silent one.
  int64_t deadline = timeout_ms < 0 ? -1 : now_ms() + timeout_ms;
  while (size > 0) {
    if (g_stop) {
      written = false;
      break;
    }
    const ssize_t n = write(1, at, size);
    if (n > 0) {
      at += n;
      size -= static_cast<size_t>(n);
      if (timeout_ms >= 0) deadline = now_ms() + timeout_ms;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(1, POLLOUT, deadline) == Wait::Ready)
      continue;
    written = false;
    break;
  }
  if (switched) fcntl(1, F_SETFL, flags);
  return written;
}

bool link_hung_up() {
  pollfd p{1, 0, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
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
