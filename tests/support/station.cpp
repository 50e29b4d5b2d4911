/*
 * Builds a throwaway folder tree and runs programs inside it with a controlled environment,
 * collecting output and exit status. Drive table and variables set beforehand gather in one map,
 * which start merges over the inherited environment. A run writes standard input to a file, starts
 * the program with its output sent to files, then waits and reads those files back. Going through
 * files means that a program with much output cannot block on a full pipe.
 */
#include "tests/support/station.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace station {

namespace fs = std::filesystem;

std::string crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    // A CR is added before each LF without a look at what precedes it, so text that already has CR
    // LF would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TempStation::TempStation() {
  std::string base = (fs::temp_directory_path() / "station.XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buffer(base.begin(), base.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  root_ = buffer.data();
  // Programs are started with this folder as working directory, so it must exist before the first
  // run.
  make_dir("pg");
}

TempStation::~TempStation() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string TempStation::path(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

void TempStation::make_dir(const std::string& relative) { fs::create_directories(path(relative)); }

void TempStation::write_file(const std::string& relative, const std::string& bytes) {
  fs::path full = path(relative);
  fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full.string());
}

// A file that cannot be opened reads as an empty string; exists tells it from an empty file.
std::string TempStation::read_file(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool TempStation::exists(const std::string& relative) const { return fs::exists(path(relative)); }

void TempStation::remove(const std::string& relative) { fs::remove_all(path(relative)); }

void TempStation::set_mtime(const std::string& relative, long long unix_seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path(relative).c_str(), times, 0) != 0)
    throw std::runtime_error("utimensat failed on " + relative);
}

void TempStation::set_drives(const std::string& table) {
  std::string resolved;
  std::stringstream entries(table);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    // Only a value that does not begin with a slash is put below the station folder. With root
    // /tmp/station.ab, "C=files;D=/srv" becomes "C=/tmp/station.ab/files;D=/srv". An entry with no
    // value, such as "C=", passes through unchanged.
    if (eq != std::string::npos && eq + 1 < entry.size() && entry[eq + 1] != '/')
      entry = entry.substr(0, eq + 1) + path(entry.substr(eq + 1));
    if (!resolved.empty()) resolved += ';';
    resolved += entry;
  }
  env_["DOS_DRIVES"] = resolved;
}

void TempStation::write_settings(const std::string& lines) { write_file("pg/USRINFO.DAT", crlf(lines)); }

void TempStation::set_env(const std::string& name, const std::string& value) { env_[name] = value; }

RunResult TempStation::run(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_bytes) const {
  std::string in_path = path(".stdin");
  {
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in << stdin_bytes;
  }
  return finish(start(program, args, in_path));
}

TempStation::Started TempStation::start(const std::string& program, const std::vector<std::string>& args,
                                        const std::string& stdin_path) const {
  // The counter is shared by the stations of the process and is atomic, so programs started at the
  // same time, even from several threads, get different output files.
  static std::atomic<unsigned> next_run{0};
  Started started;
  const std::string run_number = std::to_string(next_run++);
  started.out_path = path(".stdout." + run_number);
  started.err_path = path(".stderr." + run_number);
  const std::string in_path = stdin_path.empty() ? "/dev/null" : stdin_path;

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // Names the station sets itself are left out here to avoid duplicates. DOS_DRIVES is left out
    // even when the station has none, so that the drive table of whoever runs the tests does not
    // reach the program.
    if (!env_.count(name) && name != "DOS_DRIVES") env_strings.push_back(entry);
  }
  for (const auto& [name, value] : env_) env_strings.push_back(name + "=" + value);

  // STATION_RUNNER, when set, starts every program (the Wine lane's
  // tests/wine/station-runner), with the program and its arguments.
  const char* runner = std::getenv("STATION_RUNNER");
  // An empty variable counts as unset. With a runner, argv is runner, program, arguments; without
  // one it starts at the program.
  const bool through_runner = runner && *runner;
  std::string launcher = through_runner ? runner : program;
  std::vector<char*> argv, envp;
  if (through_runner) argv.push_back(launcher.data());
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The pointers refer into env_strings, which must be complete by now: another push_back could
  // move the strings and leave the pointers dangling.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // File actions are carried out in the order added. With the change of folder last, a relative
  // stdin_path is still resolved against the test's own working directory.
  posix_spawn_file_actions_addchdir_np(&actions, pg().c_str());

  pid_t pid;
  int rc = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so the message is made from rc and not from
  // errno.
  if (rc != 0) throw std::runtime_error("cannot start " + launcher + ": " + std::strerror(rc));
  started.pid = pid;
  return started;
}

RunResult TempStation::finish(const Started& started) const {
  RunResult result;
  int wstatus = 0;
  // A signal caught by the test process can interrupt the wait, which is then simply repeated.
  while (waitpid(started.pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  // Reading starts after the program has ended, so its output is complete. The file is removed
  // afterwards, so a Started can be finished only once.
  auto take = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::error_code ignored;
    fs::remove(file, ignored);
    return content.str();
  };
  result.out = take(started.out_path);
  result.err = take(started.err_path);
  return result;
}

// Another build of a program may stand in for the one built here (the Wine
// lane names the .exe files).
static std::string program_under_test(const char* variable, const char* built) {
  const char* other = std::getenv(variable);
  return other && *other ? other : built;
}

std::string TempStation::brimlo_program() const { return program_under_test("STATION_BRIMLO", BRIMLO_EXE); }
std::string TempStation::sorvik_program() const { return program_under_test("STATION_SORVIK", SORVIK_EXE); }

RunResult TempStation::brimlo(const std::vector<std::string>& args) const { return run(brimlo_program(), args); }

RunResult TempStation::sorvik(const std::vector<std::string>& args, const std::string& keys) const {
  return run(sorvik_program(), args, keys);
}

}  // namespace station
