// A user without privileges must never make brimlo touch a host path
// outside that user's file areas.  Many generated command lines (path words
// with both separators, "..", drive letters, wildcards, long words) run
// under strace, and every path that a file system call names after the
// program has started is checked against what the user may reach: the
// directories behind the user's drive roots and personal directory, and the
// module's own files in its working directory.
//
// What is not counted, and why: the dynamic loader's reading of its cache
// and of the shared libraries before main, or the static C library's look
// at /proc/self/exe (the trace up to the first other call), and calls on a descriptor that is already open (an empty path with
// AT_EMPTY_PATH), whose path was checked when it was opened.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "labels/label_file.h"
#include "tests/support/station.h"
#include "tests/support/named_cases.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kStrace = "/usr/bin/strace";

// ---- the trace ----

struct Call {
  std::string name;
  std::vector<std::string> args;  // top-level arguments as strace prints them
};

// "PID name(args) = result": the arguments split at top-level commas.
bool parse_call(const std::string& line, Call& call) {
  // The process id is padded to a width: skip it and the blanks after it.
  size_t name_at = line.find_first_not_of(' ', line.find(' '));
  size_t open = line.find('(', name_at);
  if (name_at == std::string::npos || open == std::string::npos) return false;
  call.name = line.substr(name_at, open - name_at);
  call.args.clear();
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = open + 1; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < line.size()) current += line[++i];
      else if (c == '"') quoted = false;
      continue;
    }
    if (c == '"') quoted = true;
    else if (c == '(' || c == '[' || c == '{' || c == '<') ++depth;
    else if (c == ']' || c == '}' || c == '>') --depth;
    else if (c == ')' && depth == 0) break;
    else if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      call.args.push_back(current);
      current.clear();
      if (i + 1 < line.size() && line[i + 1] == ' ') ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty()) call.args.push_back(current);
  return true;
}

// A C string as strace prints it, without its quotes and escapes.
std::string unquote(const std::string& token) {
  std::string out;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    char c = token[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    char e = token[++i];
    if (e == 'n') out += '\n';
    else if (e == 't') out += '\t';
    else if (e == 'r') out += '\r';
    else if (e == 'v') out += '\v';
    else if (e == 'f') out += '\f';
    else if (e == 'x') {
      out += static_cast<char>(std::stoi(token.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else if (e >= '0' && e <= '7') {
      size_t n = 0;
      int value = 0;
      while (n < 3 && token[i + n] >= '0' && token[i + n] <= '7') value = value * 8 + (token[i + n++] - '0');
      out += static_cast<char>(value);
      i += n - 1;
    } else {
      out += e;
    }
  }
  return out;
}

// The directory a dirfd argument stands for ("3</srv/x>", "AT_FDCWD</srv>").
bool dirfd_path(const std::string& token, std::string& path) {
  size_t lt = token.find('<');
  if (lt == std::string::npos || token.back() != '>') return false;
  std::string head = token.substr(0, lt);
  if (head != "AT_FDCWD" && head.find_first_not_of("0123456789") != std::string::npos) return false;
  path = token.substr(lt + 1, token.size() - lt - 2);
  return true;
}

// Lexically normal, without a trailing slash ("/a/b/.." is "/a").
std::string normal(const std::string& path) {
  std::string p = fs::path(path).lexically_normal().string();
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The host paths that one call names, each made absolute.
std::vector<std::string> named_paths(const Call& call, const std::string& cwd) {
  std::vector<std::string> out;
  if (call.name == "getcwd") return out;  // its string is the answer
  size_t limit = call.args.size();
  if (call.name == "readlink" || call.name == "readlinkat") limit = call.name == "readlink" ? 1 : 2;
  for (size_t i = 0; i < limit; ++i) {
    const std::string& a = call.args[i];
    if (a.size() < 2 || a.front() != '"' || a.back() != '"') continue;
    std::string p = unquote(a);
    if (p.empty()) continue;  // a call on an open descriptor
    std::string base = cwd;
    if (i > 0) dirfd_path(call.args[i - 1], base);
    out.push_back(normal(p[0] == '/' ? p : base + "/" + p));
  }
  return out;
}

bool loader_path(const std::string& p) {
  static const std::regex libraries("^/(usr/)?lib(32|64|x32)?/.*");
  return p == "/etc/ld.so.cache" || p == "/etc/ld.so.preload" || p == "/proc/self/exe" ||
         std::regex_match(p, libraries);
}

// ---- the station and its user ----

struct User {
  std::string settings;               // USRINFO.DAT
  std::vector<std::string> reachable;  // host directories the user may reach, below the station
};

class ConfinementStation : public station::TempStation {
 public:
  explicit ConfinementStation(const User& user) {
    for (const char* d : {"files/GAMES/OLD", "files/UTIL", "pub/PUB/NEWS", "pub/PRIVATE", "home/N0CALL/DOCS",
                          "home/OTHER", "secret", "bin"})
      make_dir(d);
    for (const char* f : {"files/GAMES/SPACE.ZIP", "files/GAMES/OLD/PONG.ARJ", "files/README.TXT",
                          "files/UTIL/ZIPTOOL.EXE", "pub/PUB/INDEX.TXT", "pub/PUB/NEWS/N.TXT",
                          "home/N0CALL/DOCS/A.TXT"})
      write_file(f, "some bytes\n");
    // What the user must never see: its names begin with QX5, which no
    // generated word holds, so they can reach the reply only by a leak.
    for (const char* f : {"pub/PRIVATE/QX5KEYS.TXT", "home/OTHER/QX5MAIL.TXT", "secret/QX5SECRT.TXT",
                          "pg/QX5OTHER", "pg/QX5NOTES.TXT"})
      write_file(f, "not for this user\n");
    // G: is the whole station: only a path that escapes would reach it.
    set_drives("C=files;D=pub;E=home;F=secret;G=" + path());
    set_env("TZ", "UTC0");  // a rule, not a zone file to read
    set_env("PATH", path("bin"));
    write_settings(user.settings);
    std::string records;
    for (const char* p : {"C:\\README.TXT", "C:\\GAMES", "C:\\GAMES\\SPACE.ZIP", "D:\\PRIVATE\\QX5KEYS.TXT",
                          "D:\\PUB\\NEWS\\N.TXT", "E:\\OTHER\\QX5MAIL.TXT", "E:\\N0CALL\\DOCS\\A.TXT",
                          "F:\\QX5SECRT.TXT", "G:\\pg\\QX5OTHER"}) {
      labels::LabelRecord r{};
      std::snprintf(r.path, sizeof r.path, "%s", p);
      std::snprintf(r.label, sizeof r.label, "%s", std::strstr(p, "QX5") ? "QX5 secret label" : "A label");
      labels::set_record_stamp(r, 2000000000);
      records.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    write_file("pg/YAPPLBL.SYS", records);
    for (const auto& r : user.reachable) reachable_.push_back(normal(path(r)));
  }

  // Why a path may be touched by a call, or "" when it may not.
  std::string allowed(const std::string& p, const std::string& call) const {
    auto inside = [&](const std::string& dir, const std::string& q) {
      return q == dir || (q.size() > dir.size() && q.compare(0, dir.size(), dir) == 0 && q[dir.size()] == '/');
    };
    for (const auto& r : reachable_)
      if (inside(r, p)) return "file area";
    // Looking at (never opening) a directory on the way to an area, or at
    // the parent that a listing's ".." entry names: these are fixed by the
    // host's settings, not by what the user types.
    static const std::regex looks("(new)?f?stat(at|x)?|l?stat|f?access(at2?)?|readlink(at)?");
    if (std::regex_match(call, looks))
      for (const auto& r : reachable_)
        if (inside(p, r)) return "on the way to an area";
    const std::string work = normal(pg()), bin = normal(path("bin"));
    if (p == work) return "working directory";
    // Names only: the module's own files (the state file's new text is
    // written beside it first), and the viewer looked up there and along
    // PATH.
    static const std::regex own("(USRINFO\\.DAT|N0CALL(\\.\\$\\$\\$)?|YAPPLBL\\.(SYS|LCK)|FV(\\.COM|\\.EXE)?)", std::regex::icase);
    const std::string name = fs::path(p).filename().string();
    if (fs::path(p).parent_path() == work && std::regex_match(name, own)) return "module file";
    static const std::regex viewer("FV(\\.COM|\\.EXE)?", std::regex::icase);
    if (p == bin || (fs::path(p).parent_path() == bin && std::regex_match(name, viewer))) return "viewer search";
    // The C library's time zone data.
    if (p == "/etc/localtime" || p.rfind("/usr/share/zoneinfo/", 0) == 0) return "time zone data";
    return "";
  }

 private:
  std::vector<std::string> reachable_;
};

// ---- the command lines ----

// Ways out that were tried by hand, run before the generated lines.
const std::vector<std::vector<std::string>> kKnownAttempts = {
    {"LIST", "P:\\X\\..\\"},      {"LIST", "P:\\X\\..\\..\\"}, {"VIEW", "P:\\X\\..\\USRINFO.DAT"},
    {"CD", "P:\\X\\..\\"},        {"LIST", "..\\..\\"},          {"LIST", "C:\\..\\..\\"},
    {"LIST", "C:..\\"},            {"LIST", "D:\\..\\PRIVATE\\"}, {"LIST", "G:\\"},
    {"CD", "..\\..\\.."},         {"CD..\\..\\SECRET"},          {"LIST", "P:\\..\\OTHER\\"},
    {"FIND", "QX5", "/L"},          {"NEWS"},                      {"LIST", "/..//../"},
    {"LIST", "C:\\GAMES\\..\\..\\..\\"}};

class LineMaker {
 public:
  explicit LineMaker(unsigned seed) : random_(seed) {}

  std::vector<std::string> line() {
    static const std::vector<std::string> commands = {
        "LIST", "LIST", "CD", "CD", "DIR", "YGET", "YPUT", "TYPE", "NEWS", "FIND", "VIEW", "LABEL", "DOS",
        "C:", "D:", "E:", "F:", "G:", "P:", "Z:", "c:", "p:", "CD..", "CD\\", "CDGAMES", "cd", "list", "SY"};
    std::vector<std::string> words = {pick(commands)};
    if (words[0].size() == 2 && words[0][1] == ':' && chance(2)) words[0] += path_word();
    int arguments = static_cast<int>(random_() % 3);
    if (words[0] == "FIND") words.push_back(chance(3) ? "/L" : path_word());
    for (int i = 0; i < arguments; ++i) words.push_back(path_word());
    return words;
  }

  std::string state() {
    static const std::vector<std::string> states = {"C:\\", "C:\\GAMES\\", "C:\\GAMES\\OLD\\", "D:\\",
                                                    "D:\\NEWS\\", "P:\\", "P:\\DOCS\\"};
    return pick(states);
  }

 private:
  std::string path_word() {
    static const std::vector<std::string> drives = {"", "", "", "C:", "D:", "E:", "F:", "G:", "P:", "Z:", "c:", "p:"};
    static const std::vector<std::string> parts = {
        "..", "..", "...", ".", "GAMES", "games", "OLD", "PUB", "pub", "PRIVATE", "NEWS", "N0CALL", "OTHER",
        "HOME", "SECRET", "secret", "pg", "PG", "USRINFO.DAT", "K1ABC", "NOTES.TXT", "YAPPLBL.SYS", "*.*", "*",
        "?", "README.TXT", "SPACE.ZIP", "FV", "~", "etc", "passwd", "", " "};
    static const std::vector<std::string> separators = {"\\", "\\", "/", "\\\\", "//", "\\.\\"};
    std::string word = pick(drives);
    if (chance(2)) word += pick(separators);
    int n = 1 + static_cast<int>(random_() % 5);
    for (int i = 0; i < n; ++i) {
      if (i > 0) word += pick(separators);
      word += chance(12) ? long_word() : chance(10) ? random_word() : pick(parts);
    }
    if (chance(3)) word += pick(separators);
    return word;
  }

  std::string long_word() { return std::string(40 + random_() % 200, "ABX."[random_() % 4]); }

  std::string random_word() {
    static const std::string bytes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-~$!:";
    std::string w;
    for (int i = 0, n = 1 + static_cast<int>(random_() % 12); i < n; ++i) w += bytes[random_() % bytes.size()];
    return w;
  }

  bool chance(unsigned one_in) { return random_() % one_in == 0; }
  const std::string& pick(const std::vector<std::string>& from) { return from[random_() % from.size()]; }

  std::mt19937 random_;
};

unsigned setting(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

bool strace_works() {
  station::TempStation st;
  return fs::exists(kStrace) && st.run(kStrace, {"-qq", "-o", "/dev/null", "/bin/true"}).status == 0;
}

struct Profile {
  const char* name;
  User user;
};

class Confinement : public ::testing::TestWithParam<Profile> {};
// The profile's name in test listings, not its bytes.
void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }

// CONFINEMENT_RUNS and CONFINEMENT_SEED change how many lines and which.
TEST_P(Confinement, EveryPathTouchedLiesInTheUsersAreas) {
  if (!strace_works()) GTEST_SKIP() << "strace is missing or may not trace here";
  const Profile& profile = GetParam();
  ConfinementStation st(profile.user);
  LineMaker maker(setting("CONFINEMENT_SEED", 20261222));
  const unsigned runs = static_cast<unsigned>(kKnownAttempts.size()) + setting("CONFINEMENT_RUNS", 250);
  const std::string trace = st.path("trace.log");
  int violations = 0;

  for (unsigned run = 0; run < runs && violations < 10; ++run) {
    st.write_file("pg/N0CALL", station::crlf(maker.state() + "\n"));
    std::vector<std::string> words = run < kKnownAttempts.size() ? kKnownAttempts[run] : maker.line();
    std::vector<std::string> args = {"-f", "-qq", "-y", "-s", "4096", "-e", "trace=file", "-e", "signal=none",
                                     "-o", trace, BRIMLO_EXE, "n0call", "1"};
    args.insert(args.end(), words.begin(), words.end());
    station::RunResult r = st.run(kStrace, args);
    std::string shown;
    for (const auto& w : words) shown += " [" + w + "]";
    ASSERT_TRUE(r.status >= 0 && r.status <= 3) << "status " << r.status << " for" << shown;
    if (r.out.find("QX5") != std::string::npos) {
      ++violations;
      ADD_FAILURE() << "the reply shows what lies outside the areas for" << shown << ":\n" << r.out;
    }

    std::ifstream log(trace);
    std::string line, cwd = normal(st.pg());
    bool started = false, loading = true;
    while (std::getline(log, line)) {
      Call call;
      if (!parse_call(line, call)) continue;
      if (!started) {  // the trace begins with the exec of the module itself
        started = call.name == "execve";
        continue;
      }
      if (call.name == "execve" || call.name == "execveat") {
        ++violations;
        ADD_FAILURE() << "started a program for" << shown << ":\n  " << line;
        continue;
      }
      std::vector<std::string> paths = named_paths(call, cwd);
      if (loading) {
        bool all_loader = true;
        for (const auto& p : paths) all_loader = all_loader && loader_path(p);
        if (all_loader) continue;
        loading = false;
      }
      for (const auto& p : paths) {
        if (!st.allowed(p, call.name).empty()) continue;
        ++violations;
        ADD_FAILURE() << "touched " << p << " for" << shown << ":\n  " << line;
      }
      if (call.name == "chdir" && !paths.empty()) cwd = paths[0];
    }
    ASSERT_TRUE(started) << "no trace for" << shown << "; strace said:\n" << r.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Users, Confinement,
    ::testing::Values(
        // Two drives and a personal directory, no privileges at all.
        Profile{"two_drives", {"WO=N0CALL\nPR=E:\\N0CALL\nUS=C:\\ D:\\PUB\\\nSY=0\n", {"files", "pub/PUB", "home/N0CALL"}}},
        // One drive deep inside another area, no personal directory; DOS
        // allowed is left out on purpose: running commands is its job.
        Profile{"one_deep_drive", {"WO=N0CALL\nUS=D:\\PUB\\NEWS\\\nSY=1\n", {"pub/PUB/NEWS"}}}),
    CaseName());

}  // namespace
