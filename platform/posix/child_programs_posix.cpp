// Child programs on a POSIX host, started with posix_spawn, never through a
// shell but for the command processor itself.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/child_programs.h"
#include "platform/dos_files.h"
#include "platform/posix/drive_map.h"
#include "platform/text_file.h"

extern char** environ;

namespace dos {

namespace {

// Rank of a viewer's name: as DOS looks a command up, the bare name first
// (the host's own executables), then .COM, then .EXE; -1 for another name.
int viewer_rank(std::string_view name) {
  if (ascii::equal_ignoring_case(name, "FV")) return 0;
  if (ascii::equal_ignoring_case(name, "FV.COM")) return 1;
  if (ascii::equal_ignoring_case(name, "FV.EXE")) return 2;
  return -1;
}

bool executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The viewer in one directory; empty when it holds none.
std::string viewer_in(const std::string& directory) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (!dir) return {};
  std::string best;
  int best_rank = 3;
  while (struct dirent* entry = readdir(dir)) {
    int rank = viewer_rank(entry->d_name);
    if (rank < 0 || rank > best_rank) continue;
    std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + entry->d_name;
    // Among twins of one rank the first in byte order, whatever readdir gives.
    if (rank == best_rank && candidate >= best) continue;
    if (!executable_file(candidate)) continue;
    best = candidate;
    best_rank = rank;
  }
  closedir(dir);
  return best;
}

std::string find_viewer() {
  std::string found = viewer_in(platform_state().working_directory);
  if (!found.empty()) return found;
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    size_t colon = rest.find(':');
    std::string directory(rest.substr(0, colon));
    // An empty element names the working directory, already searched.
    if (!directory.empty()) {
      found = viewer_in(directory);
      if (!found.empty()) return found;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return {};
}

// Starts a child with the given arguments, waits for it and gives its exit
// code; -1 when it could not be started.  The child inherits standard
// output and the environment.
int run_child(const char* program, char* const argv[], const std::string& directory, bool search_path) {
  flush_output();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // The child gets the ordinary broken-pipe signal back, which the module
  // itself ignores (critical_error_posix.cpp).
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int rc = search_path ? posix_spawnp(&pid, program, &actions, &attributes, argv, environ)
                       : posix_spawn(&pid, program, &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // Whatever the child did to the file system, the listings may not show it.
  forget_directory_cache();
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

int run_command_processor(const char* line) {
  const char* comspec = std::getenv("COMSPEC");
  std::string program = (comspec && *comspec) ? comspec : "/bin/sh";

  // The command runs in the current DOS drive and directory; when that has
  // no host directory it runs where the program itself was started, as DOS
  // goes on in whatever directory it has.
  // The directory as kept, in the host's spelling, so that a twin differing
  // only in letter case is never taken instead.
  const PlatformState& state = platform_state();
  int drive = state.current_drive;
  std::string dos_directory = std::string(1, static_cast<char>('A' + drive)) + ":" + state.current_directories[drive];
  std::string directory;
  struct stat st;
  if (!host_path(dos_directory.c_str(), directory) || stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    directory.clear();

  std::string option = "-c";
  std::string command = line ? line : "";
  char* const argv[] = {program.data(), option.data(), command.data(), nullptr};
  return run_child(program.c_str(), argv, directory, true);
}

int run_viewer(const char* dos_file, const char* option) {
  std::string file;
  // A DOS path with no host spelling (a missing drive) gives nothing to view.
  if (!dos_file || !host_path(dos_file, file)) return -1;
  std::string viewer = find_viewer();
  if (viewer.empty()) return -1;
  std::string argument = option ? option : "";
  // Started directly: the file name reaches the viewer as one argument that
  // no shell ever reads.
  char* const argv[] = {viewer.data(), file.data(), option ? argument.data() : nullptr, nullptr};
  return run_child(viewer.c_str(), argv, std::string(), false);
}

}  // namespace dos
