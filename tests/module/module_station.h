// A station for whole runs of the module: drives C:, D: and P: on folders of
// a temporary station, and a user whose C: stands for D:\FILES\ and whose D:
// stands for D:\PUB\, with the personal directory C:\USERS\ABC\.
#pragma once

#include <string>
#include <vector>

#include "tests/support/station.h"

namespace brimlo_test {

using station::crlf;
using station::RunResult;

constexpr const char* kUser = "G4ABC";  // the state file's name
constexpr const char* kMappedUser = "PR=\\USERS\\ABC\nUS=D:\\FILES\\ D:\\PUB\\\nSY=0\n";

inline std::string plain_prompt(const std::string& path) { return crlf("\n[Brimlo] " + path + ">\n"); }
inline std::string spaced_prompt(const std::string& path) { return crlf("\n\n[Brimlo] " + path + ">\n"); }
inline std::string echo_prompt(const std::string& path) {
  return crlf("\n" + path + "\n[Brimlo] " + path + ">\n");
}
inline std::string invalid_command(const std::string& word, const std::string& path) {
  return crlf("\nInvalid command: " + word + "\nType ? for available command\n[Brimlo] " + path + ">\n");
}
inline std::string fatal(const std::string& message) { return crlf("\n[Brimlo]  error.\n") + message; }
inline std::string greeting() { return crlf("Brimlo v1.1.y2 by tarnwick\nType ? or H for available command\n"); }

class ModuleStation {
 public:
  explicit ModuleStation(const std::string& settings = kMappedUser) {
    st.set_drives("C=c;D=d;P=p");
    st.make_dir("c/USERS/ABC/DOCS");
    st.make_dir("d/FILES/GAMES/DOS");
    st.make_dir("d/FILES/NEWS");
    st.make_dir("d/PUB");
    st.make_dir("p");
    st.write_file("d/FILES/README.TXT", "readme\r\n");
    st.write_file("d/SECRET.TXT", "outside the file area\r\n");
    st.write_settings(settings);
  }

  // A continuing run from `path`: the state file is written first.
  RunResult from(const std::string& path, const std::vector<std::string>& words) {
    st.write_file(std::string("pg/") + kUser, crlf(path + "\n"));
    std::vector<std::string> args = {kUser, "1"};
    args.insert(args.end(), words.begin(), words.end());
    return st.brimlo(args);
  }
  std::string state() const { return st.read_file(std::string("pg/") + kUser); }
  bool has_state() const { return st.exists(std::string("pg/") + kUser); }

  station::TempStation st;
};

}  // namespace brimlo_test
