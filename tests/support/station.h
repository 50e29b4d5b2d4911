// A temporary station for end-to-end tests: a folder with the module's
// working directory (pg/) and whatever file areas a test lays out, and a way
// to run the built programs there and read back the exact bytes.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace station {

struct RunResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // exit status, or -1 when the program did not exit normally
};

// "\n" -> "\r\n": expected output is written with plain line ends.
std::string crlf(std::string_view text);

class TempStation {
 public:
  TempStation();
  ~TempStation();
  TempStation(const TempStation&) = delete;
  TempStation& operator=(const TempStation&) = delete;

  // Absolute host path of a path below the station folder ("" = the folder).
  std::string path(const std::string& relative = "") const;
  // The programs' working directory (pg/ below the station folder).
  std::string pg() const { return path("pg"); }

  void make_dir(const std::string& relative);
  void write_file(const std::string& relative, const std::string& bytes);
  std::string read_file(const std::string& relative) const;
  bool exists(const std::string& relative) const;
  void remove(const std::string& relative);
  // Sets a file's modification time (seconds since 1970).
  void set_mtime(const std::string& relative, long long unix_seconds);

  // The DOS_DRIVES value for runs, e.g. "C=files;D=pub" (relative entries
  // are resolved against the station folder here, so tests stay short).
  void set_drives(const std::string& table);
  // USRINFO.DAT in pg/, lines given with "\n" and written with CR LF.
  void write_settings(const std::string& lines);
  void set_env(const std::string& name, const std::string& value);

  // Runs a program in pg/ with the station's environment.
  RunResult run(const std::string& program, const std::vector<std::string>& args,
                const std::string& stdin_bytes = "") const;

  // A program started and not yet waited for, so that tests can run many at
  // once.  Each has its own standard output file; standard input is the
  // file or FIFO named (a host path), or empty.
  struct Started {
    int pid = -1;
    std::string out_path, err_path;
  };
  Started start(const std::string& program, const std::vector<std::string>& args,
                const std::string& stdin_path = "") const;
  RunResult finish(const Started& started) const;
  std::string brimlo_program() const;
  std::string sorvik_program() const;
  RunResult brimlo(const std::vector<std::string>& args) const;
  RunResult sorvik(const std::vector<std::string>& args, const std::string& keys = "") const;

 private:
  std::string root_;
  std::map<std::string, std::string> env_;
};

}  // namespace station
