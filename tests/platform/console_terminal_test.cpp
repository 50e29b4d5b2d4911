// The terminal back end in a real terminal: the probe program runs in a tmux
// pane; keys are typed with send-keys and the screen is read back with its
// colours.  Each test has its own tmux server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::TempDir() + "terminal_" + std::to_string(getpid()) + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    run("rm -rf '" + dir_ + "' && mkdir -p '" + dir_ + "'");
    socket_ = dir_ + "/tmux.sock";
  }
  void TearDown() override {
    tmux("kill-server");
    run("rm -rf '" + dir_ + "'");
  }

  std::string tmux(const std::string& arguments) {
    // The pane's command runs under $SHELL, else the account's login shell,
    // which for a service account such as nobody refuses to run anything.
    return run("env SHELL=/bin/sh " + std::string(TMUX_PROGRAM) + " -S '" + socket_ + "' -f /dev/null " + arguments + " 2>&1");
  }

  // Starts the probe in a pane of the given size.  The shell around it
  // records the terminal modes before and after, and the exit status.
  void start(int columns, int rows, const std::string& probe_arguments = "") {
    const std::string script = "trap : INT; stty -g > '" + dir_ + "/before'; PROBE_PID_FILE='" + dir_ +
                               "/pid' " PROBE_EXE " " + probe_arguments + "; echo EXIT=$?; stty -g > '" +
                               dir_ + "/after'; echo AFTER; sleep 60";
    std::ofstream(dir_ + "/run.sh") << script << "\n";
    tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
         " -e LANG=C.UTF-8 'sh " + dir_ + "/run.sh'");
  }

  std::string screen(bool colours = false) { return tmux(std::string("capture-pane -p -J") + (colours ? " -e" : "") + " -t 0"); }

  // Waits until the pane shows text; gives the pane then.
  std::string wait_for(const std::string& text, bool colours = false) {
    std::string s;
    for (int i = 0; i < 100; ++i) {
      s = screen(colours);
      if (s.find(text) != std::string::npos) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "never showed \"" << text << "\"; the pane:\n" << s;
    return s;
  }

  void keys(const std::string& arguments) { tmux("send-keys -t 0 " + arguments); }

  // The terminal modes after the probe ended are those before it started.
  void expect_terminal_restored() {
    wait_for("AFTER");
    const std::string before = read_file(dir_ + "/before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir_ + "/after"), before);
  }

  std::string dir_, socket_;
};

TEST_F(Terminal, ShowsFrameAndFieldInColourAndTakesTypedText) {
  start(80, 25);
  const std::string coloured = wait_for("proposal", true);
  // Frame edges: bright blue on blue (0x19) at the top, black on blue
  // (0x10) at the right; the field in white on magenta (0x5F).
  EXPECT_NE(coloured.find("\x1b[94m\x1b[44m\xe2\x94\x8c\xe2\x94\x80"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[30m\xe2\x94\x82"), std::string::npos);
  EXPECT_NE(coloured.find("\x1b[45mproposal"), std::string::npos);
  const std::string plain = screen();
  EXPECT_NE(plain.find("\xe2\x95\x91    ESC Not change       ENTER change        F10 autoset       \xe2\x95\x91"),
            std::string::npos);
  EXPECT_NE(plain.find("probe banner \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97"), std::string::npos);
  // The cursor on the field's first cell: column 12, row 6.
  EXPECT_EQ(tmux("display -p -t 0 '#{cursor_x},#{cursor_y}'"), "11,5\n");

  keys("Right X IC Y Enter");
  const std::string after = wait_for("EXIT=0");
  EXPECT_NE(after.find("result 9 [pXYoposal] flags 11"), std::string::npos) << after;
  expect_terminal_restored();
}

TEST_F(Terminal, Utf8LettersArriveAsCodePage437) {
  start(80, 25);
  wait_for("proposal");
  keys("-l '\xc3\xa9\xc3\x84'");
  keys("Enter");
  const std::string after = wait_for("EXIT=0");
  // Shown back through code page 437 bytes 0x82 and 0x8E.
  EXPECT_NE(after.find("result 2 [\xc3\xa9\xc3\x84] flags 11"), std::string::npos) << after;
}

TEST_F(Terminal, F10AndEscRefuse) {
  start(80, 25);
  wait_for("proposal");
  keys("a F10");
  std::string after = wait_for("EXIT=0");
  EXPECT_NE(after.find("result -1 [proposal                               ] flags 00"), std::string::npos) << after;
}

TEST_F(Terminal, LoneEscIsEsc) {
  start(80, 25);
  wait_for("proposal");
  keys("Home Escape");
  std::string after = wait_for("EXIT=0");
  EXPECT_NE(after.find("result -1 [proposal"), std::string::npos) << after;
  EXPECT_NE(after.find("flags 11"), std::string::npos) << after;
}

TEST_F(Terminal, IdleFieldDoesNotKeepACoreBusy) {
  start(80, 25);
  wait_for("proposal");
  const std::string pid = read_file(dir_ + "/pid");
  ASSERT_FALSE(pid.empty());
  // The state, field 3 (the name, field 2, has no blanks here): a field
  // that waits for a key sleeps in the kernel (S), one that polls in a loop
  // is running (R) whenever it is looked at.  Each look goes through tmux,
  // so the looks are spread over some time without a sleep of their own.
  auto state = [&] {
    std::istringstream stat(read_file("/proc/" + pid + "/stat"));
    std::string number, name, field;
    stat >> number >> name >> field;
    return field;
  };
  ASSERT_FALSE(state().empty()) << "no such process " << pid;
  int running = 0;
  constexpr int kLooks = 20;
  for (int i = 0; i < kLooks; ++i) {
    screen();
    running += state() == "R";
  }
  EXPECT_LE(running, kLooks / 4) << "found running at " << running << " of " << kLooks << " looks";
  keys("Enter");
  wait_for("EXIT=0");
}

TEST_F(Terminal, InterruptRestoresTheTerminal) {
  start(80, 25);
  wait_for("proposal");
  keys("C-c");
  const std::string after = wait_for("EXIT=130");
  expect_terminal_restored();
  EXPECT_EQ(after.find("proposal"), std::string::npos) << "still on the probe's screen:\n" << after;
}

TEST_F(Terminal, UncaughtExceptionRestoresTheTerminal) {
  start(80, 25, "crash");
  wait_for("EXIT=134");
  expect_terminal_restored();
}

// A window made smaller during the run: what fits stays, and the last line
// says what the screen needs.
TEST_F(Terminal, SmallTerminalSaysWhatIsNeededAndShowsWhatFits) {
  start(80, 25);
  wait_for("Label: proposal");
  tmux("resize-window -t 0 -x 60 -y 20");
  const std::string s = wait_for("Screen needs 80 x 25, terminal is 60 x 20");
  EXPECT_NE(s.find("Label: proposal"), std::string::npos) << s;
  keys("Enter");
  wait_for("EXIT=0");
  expect_terminal_restored();
}

// Started in too small a window, the screen is not opened on it: the
// program waits for a larger one, and Esc leaves the terminal as it was.
TEST_F(Terminal, TooSmallAtStartWaitsForALargerWindow) {
  start(60, 20);
  wait_for("This terminal is 60 by 20");
  tmux("resize-window -t 0 -x 80 -y 25");
  wait_for("Label: proposal");
  keys("Enter");
  wait_for("EXIT=0");
  expect_terminal_restored();
}

}  // namespace
