#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/link_io.h"

namespace child_process {

namespace {

// The negative pid names the group, whose number equals the child's pid because the spawn asks for
// group 0.
void kill_group(pid_t pid) {
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
}

// The children of the process, as the system lists them: every thread's
// list where the kernel keeps one, else the process table's parent field.
std::vector<pid_t> children() {
  std::vector<pid_t> found;
  const std::string self = std::to_string(getpid());
  std::error_code ec;
  bool listed = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + self + "/task", ec)) {
    std::ifstream list(task.path() / "children");
    if (!list) break;
    listed = true;
    for (pid_t pid; list >> pid;) found.push_back(pid);
  }
  if (listed) return found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!stat || !std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold anything but ends at
    // the last parenthesis.
    size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(line.substr(close_paren + 1));
    std::string state;
    long parent = 0;
    if (rest >> state >> parent && std::to_string(parent) == self) found.push_back(std::atoi(line.c_str()));
  }
  return found;
}

// True once the child has exited; it stays a zombie (not waited for), so
// that its id still names its process group.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

void read_into(int fd, std::string& text, bool& open) {
  char buffer[16384];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return;
  if (n > 0)
    text.append(buffer, static_cast<size_t>(n));
  else
    open = false;
}

}  // namespace

void adopt_orphans() { prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

void end_descendants() {
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended > 0 || (ended < 0 && errno == EINTR)) continue;
    if (ended < 0) return;  // no child left
    // Each death hands the dead one's own children to this process before
    // it can be waited for, so the next round finds them.
    for (pid_t child : children()) kill(child, SIGKILL);
    while (waitpid(-1, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

ChildResult run_captured(const ChildSpec& spec) {
  ChildResult result;
  int pipe_fds[2], error_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  if (pipe2(error_fds, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return result;
  }
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& a : spec.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : spec.environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error_fds[1], 2);
  if (!spec.work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.work_dir.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group, so that a hang-up stops everything it started;
  // the default dispositions, whatever the front ignores itself.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  int rc = posix_spawn(&pid, spec.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipe_fds[1]);
  close(error_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    close(error_fds[0]);
    result.error = std::strerror(rc);
    return result;
  }
  result.started = true;

  // The child's exit wakes the wait at once where the system gives a
  // descriptor for it; elsewhere each wait is short.
  const int exit_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool output_open = true, errors_open = true;
  while (output_open || errors_open) {
    if (link_io::stop_requested() || (spec.stop_on_hangup && link_io::link_hung_up())) {
      kill_group(pid);
      result.stopped = true;
      break;
    }
    if (has_exited(pid)) break;
    pollfd p[3] = {{output_open ? pipe_fds[0] : -1, POLLIN, 0},
                   {errors_open ? error_fds[0] : -1, POLLIN, 0},
                   {exit_fd, POLLIN, 0}};
    int ready = poll(p, 3, exit_fd >= 0 ? 200 : 20);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    if (p[0].revents != 0) read_into(pipe_fds[0], result.output, output_open);
    if (p[1].revents != 0) read_into(error_fds[0], result.errors, errors_open);
  }
  // Both pipes at their end: the child has let them go, and so has all it
  // started, so it ends of itself.
  if (!result.stopped) {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }
  // Whatever the run left behind (a viewer or job in the background, in its
  // group or out of it) goes with it: then no one holds the pipes, and what
  // the child wrote before it ended is read to the end.
  kill(-pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  end_descendants();
  while (output_open) read_into(pipe_fds[0], result.output, output_open);
  while (errors_open) read_into(error_fds[0], result.errors, errors_open);
  if (exit_fd >= 0) close(exit_fd);
  close(pipe_fds[0]);
  close(error_fds[0]);
  result.status = !result.stopped && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

std::string own_program_directory() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace child_process
