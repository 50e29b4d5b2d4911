// The console when standard output is not a terminal: nothing is drawn, the
// program's standard output leaves byte for byte as a redirected DOS
// program's does, and keys are the xterm bytes on standard input.  At the end
// of that input every key is F10, so a field left waiting ends at once.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/console.h"
#include "platform/posix/terminal_restore.h"
#include "platform/xterm_keys.h"

namespace console {
namespace {

// How long a key poll may sleep.
constexpr int kPollMs = 30;

class RedirectedBackend : public Backend {
 public:
  RedirectedBackend(int input_fd, int output_fd) : in_(input_fd), out_(output_fd) {
    // Typed at a terminal, keys must arrive one by one and unechoed.
    if (isatty(in_)) {
      struct termios modes;
      if (tcgetattr(in_, &modes) == 0) {
        posix::remember_terminal(in_);
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
        raw_set_ = tcsetattr(in_, TCSAFLUSH, &modes) == 0;
      }
    }
  }

  void present(const Screen&) override {}
  bool shows_screen() const override { return false; }

  bool key_waiting() override { return keys_.key_waiting(kPollMs); }
  int read_key() override { return keys_.read_key(); }

  void tone(int) override {}
  void silence() override {}
  void wait(int milliseconds) override {
    struct timespec t{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
  }
  // The 0x07 is in the output bytes already; nothing else to ring.
  void bell() override {}

  void standard_output(const char* bytes, size_t length) override {
    // Written at once: a run ended by a signal must not lose what it said.
    while (length > 0) {
      ssize_t n = ::write(out_, bytes, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      length -= static_cast<size_t>(n);
    }
  }

  void shutdown() override {
    if (raw_set_) {
      posix::restore_terminal_now();
      posix::forget_terminal();
      raw_set_ = false;
    }
  }

 private:
  // Reads what there is; Nothing when nothing came within the time.
  XtermKeyStream::Fill fill(int timeout_ms, std::string& bytes) {
    struct pollfd p{in_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0) return errno == EINTR ? XtermKeyStream::Fill::Nothing : XtermKeyStream::Fill::Ended;
    if (r == 0) return XtermKeyStream::Fill::Nothing;
    char buffer[4096];
    ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return XtermKeyStream::Fill::Nothing;
    if (n <= 0) return XtermKeyStream::Fill::Ended;
    bytes.append(buffer, static_cast<size_t>(n));
    return XtermKeyStream::Fill::Got;
  }

  int in_, out_;
  bool raw_set_ = false;
  XtermKeyStream keys_{[this](int timeout_ms, std::string& bytes) { return fill(timeout_ms, bytes); }};
};

}  // namespace

std::unique_ptr<Backend> make_redirected_backend(int input_fd, int output_fd) {
  return std::make_unique<RedirectedBackend>(input_fd, output_fd);
}

}  // namespace console
