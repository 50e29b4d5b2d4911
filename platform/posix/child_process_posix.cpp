/*
 * Runs a program with its input on /dev/null and gathers standard output and standard error
 * through two pipes, kept apart in the result. One loop reads both pipes and watches for a stop
 * request or, if the spec asks, a hang-up of the link, either of which kills the child's process
 * group. After the loop the child is reaped and its group killed once more, so the exit status is
 * known only when the call returns.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

}  // namespace

ChildResult run_captured(const ChildSpec& spec) {
  ChildResult result;
  int pipe_fds[2], error_fds[2];
  // Close-on-exec keeps these descriptors out of the program; the copies made on 1 and 2 do not
  // carry the flag.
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
  // The pointers borrow the strings of `spec`, which must stay unchanged until the spawn returns.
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
  // With a write end still open here, the reads below would never see the end of the output.
  close(pipe_fds[1]);
  close(error_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    close(error_fds[0]);
    result.error = std::strerror(rc);
    return result;
  }
  result.started = true;

  char buffer[16384];
  bool output_open = true, errors_open = true;
  while (output_open || errors_open) {
    if (link_io::stop_requested() || (spec.stop_on_hangup && link_io::link_hung_up())) {
      kill_group(pid);
      result.stopped = true;
      break;
    }
    // poll skips a negative descriptor, so a finished stream drops out; the 200 ms limit brings a
    // silent child back to the stop test.
    pollfd p[2] = {{output_open ? pipe_fds[0] : -1, POLLIN, 0}, {errors_open ? error_fds[0] : -1, POLLIN, 0}};
    int ready = poll(p, 2, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      // One read per stream and round, so a child filling one pipe is not left blocked while the
      // other is awaited.
      ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? output_open : errors_open) = false;
      }
    }
  }
  close(pipe_fds[0]);
  close(error_fds[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Whatever the module left running in its group (a viewer it started in
  // the background) does not outlive the run.
  kill(-pid, SIGKILL);
  // An exit code of 3 gives 3; death by a signal or a stopped run gives -1.
  result.status = !result.stopped && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

std::string own_program_directory() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

}  // namespace child_process
