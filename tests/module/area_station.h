// A station for the label commands: drives C:, D:, E: on folders c/, d/, e/,
// dates in UTC, and a continuing user K1ABC whose state file the runs must
// leave as it was.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/station.h"

namespace area {

constexpr long long k2005_03_07 = 1110196800;  // 12:00 UTC
constexpr long long k1995_12_31 = 820411200;
constexpr long long k2013_01_02 = 1357095600;
constexpr long long k2000_06_15 = 961027200;
constexpr long long k1999_01_02 = 915278400;

class AreaStation : public station::TempStation {
 public:
  explicit AreaStation(const std::string& settings, const std::string& state = "C:\\",
                       const std::string& drives = "C=c;D=d;E=e") {
    set_env("TZ", "UTC");
    set_drives(drives);
    for (const char* d : {"c", "d", "e"}) make_dir(d);
    write_settings(settings);
    write_file("pg/K1ABC", station::crlf(state + "\n"));
    // An old date, so that a rewrite with the same text still shows.
    set_mtime("pg/K1ABC", k1995_12_31);
  }

  // A file of `size` bytes (sparse), dated.
  void file(const std::string& relative, unsigned long long size, long long mtime) {
    write_file(relative, "");
    std::filesystem::resize_file(path(relative), size);
    set_mtime(relative, mtime);
  }
  void labels(const std::string& bytes) { write_file("pg/YAPPLBL.SYS", bytes); }

  // One continuing run of the command words; the state file stays unchanged.
  station::RunResult command(const std::vector<std::string>& words) const {
    std::string state = read_file("pg/K1ABC");
    auto written = std::filesystem::last_write_time(path("pg/K1ABC"));
    std::vector<std::string> args = {"k1abc", "1"};
    args.insert(args.end(), words.begin(), words.end());
    station::RunResult result = brimlo(args);
    EXPECT_EQ(read_file("pg/K1ABC"), state) << "state file written";
    EXPECT_EQ(std::filesystem::last_write_time(path("pg/K1ABC")), written) << "state file rewritten";
    return result;
  }
};

// YAPPLBL.SYS as a file that opens but fails every read: the memory of the
// process that opens it, whose offset 0 is never mapped.
inline void link_unreadable_label_file(const station::TempStation& st) {
  std::filesystem::create_symlink("/proc/self/mem", st.path("pg/YAPPLBL.SYS"));
}

inline std::string spaced_prompt(const std::string& path) { return "\n\n[Brimlo] " + path + ">\n"; }
inline std::string plain_prompt(const std::string& path) { return "\n[Brimlo] " + path + ">\n"; }
inline std::string fatal(const std::string& message) { return "\n[Brimlo]  error.\n" + message; }

// Every match of the first group of `pattern`, in order.
inline std::vector<std::string> captures(const std::string& text, const std::string& pattern) {
  std::vector<std::string> out;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

}  // namespace area
