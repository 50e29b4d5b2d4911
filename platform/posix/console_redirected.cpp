// The console when standard output is not a terminal: nothing is drawn, the
// program's standard output leaves byte for byte as a redirected DOS
// program's does, and keys are the xterm bytes on standard input.  At the end
// of that input every key is F10, so a field left waiting ends at once.
#include <errno.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/posix/terminal_restore.h"
#include "platform/xterm_keys.h"

namespace console {
namespace {

// How long a key poll may sleep, and how long the rest of an ESC or CR
// sequence may take to arrive before the bytes stand as they are.
constexpr int kPollMs = 30;
constexpr int kSequenceMs = 50;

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

  bool key_waiting() override {
    pump(kPollMs);
    return !keys_.empty() || at_end_;
  }

  int read_key() override {
    while (keys_.empty() && !at_end_) pump(-1);
    if (keys_.empty()) {
      // End of input acts as F10, as often as it is asked.
      keys_.push_back(0);
      keys_.push_back(key::kF10);
    }
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }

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
  // Waits up to timeout_ms (-1: without limit) for input, then decodes what
  // has come.
  void pump(int timeout_ms) {
    decode(false);
    if (!keys_.empty() || at_end_) return;
    // With the start of a sequence waiting, only its rest is waited for.
    if (pending_.empty()) {
      if (!fill(timeout_ms)) return;
      decode(false);
    }
    // An ESC or CR whose sequence may go on: give the rest a moment.
    while (keys_.empty() && !pending_.empty() && !at_end_) {
      if (!fill(kSequenceMs)) {
        decode(true);
        break;
      }
      decode(false);
    }
  }

  // Reads what there is; false when nothing came within the time.
  bool fill(int timeout_ms) {
    struct pollfd p{in_, POLLIN, 0};
    int r = poll(&p, 1, timeout_ms);
    if (r < 0) {
      if (errno != EINTR) at_end_ = true;  // interrupted: the caller asks again
      return false;
    }
    if (r == 0) return false;
    char buffer[4096];
    ssize_t n = ::read(in_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      at_end_ = true;
      decode(true);
      return true;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  void decode(bool complete) {
    bool whole = complete || at_end_;
    std::vector<int> codes;
    size_t used = 0;
    while (used < pending_.size()) {
      size_t n = decode_xterm_key(std::string_view(pending_).substr(used), whole, codes);
      if (n == 0) break;
      used += n;
    }
    pending_.erase(0, used);
    keys_.insert(keys_.end(), codes.begin(), codes.end());
  }

  int in_, out_;
  bool raw_set_ = false;
  bool at_end_ = false;
  std::string pending_;
  std::deque<int> keys_;
};

}  // namespace

std::unique_ptr<Backend> make_redirected_backend(int input_fd, int output_fd) {
  return std::make_unique<RedirectedBackend>(input_fd, output_fd);
}

}  // namespace console
