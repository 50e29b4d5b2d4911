/*
 * Puts the terminal back as it was when a signal or std::terminate ends the program.
 * remember_terminal() installs the handlers and saves the modes, set_restore_bytes() stores what
 * to send before them, and restore_terminal_now() sends the bytes and sets the modes. g_armed
 * tells a handler whether the stored state may be used.
 */
#include "platform/posix/terminal_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/console.h"

namespace console::posix {
namespace {

// Fixed storage: a signal handler may read it at any moment.
volatile sig_atomic_t g_armed = 0;
int g_fd = -1;
struct termios g_modes;
char g_bytes[256];
size_t g_byte_count = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

void on_signal(int signal_number) {
  restore_terminal_now();
  // Die of the same signal, so that the parent sees what happened.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  // The signal is blocked while its own handler runs, so this one stays pending and ends the
  // process when the handler returns.
  raise(signal_number);
}

std::terminate_handler g_previous_terminate = nullptr;

void on_terminate() {
  close_console();
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

void install_handlers() {
  // A second run would get on_terminate back as the previous handler, which would then call itself
  // without end.
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : kSignals) {
    struct sigaction old_action;
    sigaction(s, nullptr, &old_action);
    // A signal the parent chose to ignore (nohup) stays ignored.
    if (old_action.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
  }
  g_previous_terminate = std::set_terminate(on_terminate);
}

}  // namespace

void remember_terminal(int fd) {
  install_handlers();
  if (tcgetattr(fd, &g_modes) != 0) return;
  g_fd = fd;
  g_byte_count = 0;
  g_armed = 1;
}

void set_restore_bytes(const std::string& bytes) {
  size_t n = bytes.size() < sizeof g_bytes ? bytes.size() : sizeof g_bytes;
  // Disarmed during the copy, so that a signal cannot send half-written bytes.
  g_armed = 0;
  std::memcpy(g_bytes, bytes.data(), n);
  g_byte_count = n;
  g_armed = g_fd >= 0 ? 1 : 0;
}

void restore_terminal_now() {
  if (!g_armed) return;
  // Cleared before the work, so that a signal arriving midway does not start it again.
  g_armed = 0;
  size_t done = 0;
  while (done < g_byte_count) {
    ssize_t n = write(g_fd, g_bytes + done, g_byte_count - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  tcsetattr(g_fd, TCSAFLUSH, &g_modes);
}

void forget_terminal() {
  g_armed = 0;
  g_fd = -1;
  g_byte_count = 0;
}

}  // namespace console::posix
