// sorvik /NEW on a real terminal: an 80 by 25 tmux pane, keys typed with
// send-keys, the screen read back with its colours.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/station.h"

namespace {

using station::TempStation;

std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One cell of the captured pane: its character and its background colour
// (an index of the terminal's palette, -1 for the default).
struct ShownCell {
  char32_t ch = U' ';
  int background = -1;
};

// Decodes one line of `capture-pane -p -e`: UTF-8 text with SGR sequences.
std::vector<ShownCell> decode_line(const std::string& line) {
  std::vector<ShownCell> cells;
  int background = -1;
  for (size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1b && i + 1 < line.size() && line[i + 1] == '[') {
      size_t end = line.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
      if (end == std::string::npos) break;
      if (line[end] == 'm') {
        std::vector<int> params;
        std::string body = line.substr(i + 2, end - i - 2);
        size_t s = 0;
        do {
          size_t e = body.find(';', s);
          std::string p = body.substr(s, e == std::string::npos ? std::string::npos : e - s);
          params.push_back(p.empty() ? 0 : std::atoi(p.c_str()));
          s = e == std::string::npos ? std::string::npos : e + 1;
        } while (s != std::string::npos);
        for (size_t k = 0; k < params.size(); ++k) {
          int p = params[k];
          if (p == 0 || p == 49) background = -1;
          else if (p >= 40 && p <= 47) background = p - 40;
          else if (p >= 100 && p <= 107) background = p - 100 + 8;
          else if ((p == 48 || p == 38) && k + 2 < params.size() && params[k + 1] == 5) {
            if (p == 48) background = params[k + 2];
            k += 2;
          } else if ((p == 48 || p == 38) && k + 4 < params.size() && params[k + 1] == 2) {
            k += 4;
          }
        }
      }
      i = end + 1;
      continue;
    }
    char32_t ch = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) ch = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < line.size(); ++k)
      ch = (ch << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    i += 1 + extra;
    cells.push_back({ch, background});
  }
  return cells;
}

class Tmux {
 public:
  explicit Tmux(const std::string& config) : socket_("sorvik-test-" + std::to_string(getpid())) {
    // SHELL is set because the pane's command would otherwise run under the
    // account's login shell, which for a service account refuses everything.
    prefix_ = "env -u TMUX SHELL=/bin/sh tmux -L " + socket_ + " -f " + config + " ";
  }
  ~Tmux() { shell_output(prefix_ + "kill-server 2>/dev/null"); }

  void start(const std::string& directory, const std::string& command, int columns = 80, int rows = 25) {
    shell_output(prefix_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                 " -s t -c '" + directory + "' \"" + command + "\"");
  }
  void resize(int columns, int rows) {
    shell_output(prefix_ + "resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  void type(const std::string& text) { shell_output(prefix_ + "send-keys -t t -l '" + text + "'"); }
  void key(const std::string& name) { shell_output(prefix_ + "send-keys -t t " + name); }
  std::vector<std::vector<ShownCell>> screen() {
    std::vector<std::vector<ShownCell>> rows;
    for (const std::string& line : split_lines(shell_output(prefix_ + "capture-pane -t t -p -e")))
      rows.push_back(decode_line(line));
    rows.resize(25);
    for (auto& row : rows) row.resize(80);
    return rows;
  }
  std::string text() { return shell_output(prefix_ + "capture-pane -t t -p"); }
  // The pane's text with its line breaks taken out, for messages that wrap.
  std::string joined() {
    std::string out;
    for (const std::string& line : split_lines(text())) out += line;
    return out;
  }
  bool shows(const std::string& piece) {
    return wait_for([&] { return joined().find(piece) != std::string::npos; });
  }
  std::string running() { return shell_output(prefix_ + "list-panes -t t -F '#{pane_current_command}'"); }
  bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  std::string socket_, prefix_;
};

// The characters of screen row `row` from column `column` (both from 1).
std::u32string at(const std::vector<std::vector<ShownCell>>& s, int column, int row, size_t length) {
  std::u32string out;
  for (size_t k = 0; k < length; ++k) out += s[row - 1][column - 1 + k].ch;
  return out;
}

TEST(SorvikTerminal, NewOnTmux) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";

  TempStation st;
  st.write_file("files/N/A.TXT", "x");
  st.write_file("files/N/B.TXT", "x");
  st.write_file("pg/SORVIK.INI", "C:\\\r\nD:\\N\r\nProposal\r\n");
  st.write_file("tmux.conf", "set -g status off\nset -g default-terminal tmux-256color\n");

  Tmux tmux(st.path("tmux.conf"));
  tmux.start(st.pg(), "env DOS_DRIVES='C=" + st.pg() + ";D=" + st.path("files") + "' PS1='READY: ' sh");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.text().find("READY:") != std::string::npos; }));
  tmux.type(std::string(SORVIK_EXE) + " /NEW");
  tmux.key("Enter");

  // Waiting for the first question: the edit field shows in magenta, and
  // the screen around it is drawn to its end (a slow build, under the
  // sanitizers, may be caught halfway through).
  auto s = tmux.screen();
  ASSERT_TRUE(tmux.wait_for([&] {
    s = tmux.screen();
    return s[5][11].background == 5 && at(s, 12, 5, 10) == U"D:\\N\\A.TXT" && at(s, 79, 12, 1) == U"\u2518" &&
           at(s, 8, 10, 1) == U"\u255A" && at(s, 21, 19, 35) == U"Sorvik /ALL change all label manual";
  })) << tmux.text();
  // The frame: corners at screen columns 3 and 79, rows 3 and 12; a blue
  // interior.
  EXPECT_EQ(at(s, 3, 3, 1), U"\u250C");
  EXPECT_EQ(at(s, 79, 3, 1), U"\u2510");
  EXPECT_EQ(at(s, 3, 12, 1), U"\u2514");
  EXPECT_EQ(at(s, 79, 12, 1), U"\u2518");
  EXPECT_EQ(at(s, 4, 3, 1), U"\u2500");
  EXPECT_EQ(s[10][40].background, 4);  // row 11, column 41
  // The help box on rows 8 to 10, columns 8 to 72.
  EXPECT_EQ(at(s, 8, 8, 1), U"\u2554");
  EXPECT_EQ(at(s, 72, 8, 1), U"\u2557");
  EXPECT_EQ(at(s, 8, 9, 65),
            U"\u2551    ESC Not change       ENTER change        F10 autoset       \u2551");
  EXPECT_EQ(at(s, 8, 10, 1), U"\u255A");
  // The merge's lines: the path at column 12 of row 5, the edit field at
  // column 12 of row 6 in magenta, holding the proposal.
  EXPECT_EQ(at(s, 5, 5, 17), U" Ceck: D:\\N\\A.TXT");
  EXPECT_EQ(at(s, 4, 6, 16), U" Label: Proposal");
  EXPECT_EQ(s[5][11].background, 5);
  EXPECT_EQ(s[5][11 + 38].background, 5);
  // The banner below the frame.
  EXPECT_EQ(at(s, 15, 15, 1), U"\u2554");
  EXPECT_EQ(at(s, 21, 19, 35), U"Sorvik /ALL change all label manual");

  tmux.type("Typed label");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.text().find("Typed label") != std::string::npos; }));
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for([&] {
    s = tmux.screen();
    return s[5][11].background == 5 && at(s, 12, 5, 10) == U"D:\\N\\B.TXT";
  })) << tmux.text();
  tmux.key("F10");

  // Back at the shell, which still reads lines and echoes them.
  ASSERT_TRUE(tmux.wait_for([&] { return st.read_file("pg/YAPPLBL.SYS").size() == 256 && tmux.running() == "sh\n"; }))
      << tmux.running();
  EXPECT_NE(tmux.text().find("                        Tnx for use sorvik by tarnwick\n"), std::string::npos)
      << tmux.text();
  tmux.type("echo done-$((6*7))");
  tmux.key("Enter");
  EXPECT_TRUE(tmux.wait_for([&] { return tmux.text().find("done-42") != std::string::npos; })) << tmux.text();

  std::string file = st.read_file("pg/YAPPLBL.SYS");
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(std::string(file.c_str() + 80), "Typed label");
  EXPECT_EQ(std::string(file.c_str() + 128 + 80), "Typed label" + std::string(28, ' '));
}

}  // namespace

namespace {

// A shell in a tmux pane of the given size, at the station's PG directory,
// ready for a typed command line.
void start_shell(Tmux& tmux, TempStation& st, int columns, int rows) {
  tmux.start(st.pg(), "env DOS_DRIVES='C=" + st.pg() + ";D=" + st.path("files") + "' PS1='READY: ' sh", columns,
             rows);
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.text().find("READY:") != std::string::npos; }));
}

void write_station(TempStation& st) {
  st.write_file("files/N/A.TXT", "x");
  st.write_file("pg/SORVIK.INI", "C:\\\r\nD:\\N\r\nProposal\r\n");
  st.write_file("tmux.conf", "set -g status off\nset -g default-terminal tmux-256color\n");
}

}  // namespace

// Too small a window would cut the frame off: sorvik says so and waits; Esc
// gives up with status 1 before anything is written, a resize lets the run go on.
TEST(SorvikTerminal, SmallTerminalWaitsForResize) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempStation st;
  write_station(st);
  Tmux tmux(st.path("tmux.conf"));
  start_shell(tmux, st, 60, 20);
  tmux.type(std::string(SORVIK_EXE) + "; echo STATUS=$?");
  tmux.key("Enter");
  ASSERT_TRUE(tmux.shows("This terminal is 60 by 20; sorvik needs 80 by 25.")) << tmux.text();
  tmux.key("Escape");
  ASSERT_TRUE(tmux.shows("STATUS=1")) << tmux.text();
  EXPECT_NE(tmux.joined().find("sorvik: the terminal is 60 by 20, smaller than the 80 by 25"), std::string::npos)
      << tmux.text();
  EXPECT_FALSE(st.exists("pg/YAPPLBL.SYS"));

  tmux.type("clear; " + std::string(SORVIK_EXE) + "; echo STATUS=$?");
  tmux.key("Enter");
  ASSERT_TRUE(tmux.shows("sorvik needs 80 by 25")) << tmux.text();
  tmux.resize(80, 25);
  ASSERT_TRUE(tmux.shows("STATUS=0")) << tmux.text();
  EXPECT_TRUE(st.exists("pg/YAPPLBL.SYS"));
}

// A terminal without cursor addressing, or one the terminal database does
// not know, gets the way to run sorvik instead of a run with keys typed blind.
TEST(SorvikTerminal, TerminalsThatCannotShowTheScreen) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const struct {
    const char* term;
    const char* reason;
  } cases[] = {
      {"dumb", "sorvik: the terminal \"dumb\" (TERM) cannot place the cursor"},
      {"no-such-terminal", "sorvik: the terminal type \"no-such-terminal\" (TERM) is unknown here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    TempStation st;
    write_station(st);
    Tmux tmux(st.path("tmux.conf"));
    start_shell(tmux, st, 120, 30);
    tmux.type(std::string("TERM=") + c.term + " " + SORVIK_EXE + "; echo STATUS=$?");
    tmux.key("Enter");
    ASSERT_TRUE(tmux.shows("STATUS=1")) << tmux.text();
    const std::string shown = tmux.joined();
    EXPECT_NE(shown.find(c.reason), std::string::npos) << tmux.text();
    EXPECT_NE(shown.find("sorvik </dev/null >sorvik.log"), std::string::npos) << tmux.text();
    EXPECT_FALSE(st.exists("pg/YAPPLBL.SYS"));
  }
}
