// Child programs on Win32.
//
// Children are started with CreateProcess and a command line quoted for the
// C runtime's argument rules; only the command processor sees a line that
// the user typed, because running it is the job.
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/child_programs.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "platform/win32/command_line.h"

namespace dos {

namespace {

std::string environment_value(const char* name) {
  DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
  if (n == 0) return {};
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(name, value.data(), n);
  value.resize(n);
  return value;
}

void inherit(HANDLE handle) {
  if (handle && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

// Starts a program with our standard handles and waits for it; its exit
// code, or -1 when it could not be started.
int run_and_wait(const char* application, std::string command_line, const char* directory) {
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  inherit(startup.hStdInput);
  inherit(startup.hStdOutput);
  inherit(startup.hStdError);

  PROCESS_INFORMATION process{};
  if (!CreateProcessA(application, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      directory, &startup, &process))
    return -1;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

bool is_program_file(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// FV as the command interpreter finds a program: the working directory,
// then each PATH directory, and in each FV.COM before FV.EXE.
std::string find_viewer() {
  // The working directory is the process's own, so "" names it.
  std::string directories = ";" + environment_value("PATH");
  std::string_view rest(directories);
  for (bool first = true; first || !rest.empty(); first = false) {
    size_t semicolon = rest.find(';');
    std::string directory(rest.substr(0, semicolon));
    rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
    if (directory.size() >= 2 && directory.front() == '"' && directory.back() == '"')
      directory = directory.substr(1, directory.size() - 2);
    if (directory.empty() && !first) continue;
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
    for (const char* name : {"FV.COM", "FV.EXE"}) {
      std::string candidate = directory + name;
      if (is_program_file(candidate)) return candidate;
    }
  }
  return {};
}

}  // namespace

int run_command_processor(const char* line) {
  flush_output();
  // Without COMSPEC, the one Windows would use itself.
  std::string comspec = environment_value("COMSPEC");
  if (comspec.empty()) comspec = "cmd.exe";
  std::string command_line;
  append_argument(command_line, comspec);
  command_line += " /C ";
  command_line += line ? line : "";

  // The child starts in the DOS current drive and directory; when that is
  // gone it starts where the program itself was started, as DOS goes on in
  // whatever directory it has.
  int drive = current_drive();
  std::string dos_directory = std::string(1, static_cast<char>('A' + drive)) + ":" + current_directory(drive);
  std::string directory;
  if (!host_path(dos_directory.c_str(), directory)) directory.clear();
  DWORD attributes = directory.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    directory.clear();
  return run_and_wait(nullptr, command_line, directory.empty() ? nullptr : directory.c_str());
}

int run_viewer(const char* dos_file, const char* option) {
  flush_output();
  std::string file;
  // A DOS path with no host spelling (a missing drive) gives nothing to view.
  if (!dos_file || !host_path(dos_file, file)) return -1;
  std::string viewer = find_viewer();
  if (viewer.empty()) return -1;
  // Quoted for the child's runtime, so that the file name arrives as one
  // argument whatever it holds, and no shell ever reads it.
  std::string command_line;
  append_argument(command_line, viewer);
  append_argument(command_line, file);
  if (option) append_argument(command_line, option);
  // In the working directory, which the process never leaves.
  return run_and_wait(viewer.c_str(), command_line, nullptr);
}

}  // namespace dos
