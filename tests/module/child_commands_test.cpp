// DOS and VIEW: which child runs, with what, where, and what reaches the
// user around its output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/module/module_station.h"

namespace brimlo_test {
namespace {

// The children print plain LF line ends: their bytes are not the module's.
class ChildStation : public ModuleStation {
 public:
  // Both children are shell scripts that print their arguments in brackets, so a test sees where
  // each argument begins and ends, spaces included. The command processor also prints its working
  // directory, with symbolic links resolved by pwd -P.
  explicit ChildStation(const std::string& settings) : ModuleStation(settings) {
    st.write_file("pg/FV", "#!/bin/sh\nprintf 'FV[%s][%s]\\n' \"$1\" \"$2\"\n");
    st.write_file("pg/comspec", "#!/bin/sh\nprintf 'DOS[%s][%s] IN[%s]\\n' \"$1\" \"$2\" \"$(pwd -P)\"\n");
    chmod(st.path("pg/FV").c_str(), 0755);
    chmod(st.path("pg/comspec").c_str(), 0755);
    st.set_env("COMSPEC", st.path("pg/comspec"));
  }
  // Resolves symbolic links as pwd -P does, so the two agree even if the station lies behind a
  // link. canonical throws when the path does not exist, so the directory must be there first.
  std::string real(const std::string& relative) const {
    return std::filesystem::canonical(st.path(relative)).string();
  }
};

// The words after DOS reach the processor as one argument, with a space before, between and after
// them: DIR and /W become " DIR /W ", and DOS alone leaves a single space.
TEST(RunDosCommand, CommandLineAndWorkingDirectory) {
  struct Case {
    std::string settings, from;
    std::vector<std::string> words;
    std::string line, directory;  // directory relative to the station
  } cases[] = {
      {"US=D:\\FILES\\\nSY=4\n", "C:\\GAMES\\", {"DOS", "DIR", "/W"}, " DIR /W ", "d/FILES/GAMES"},
      {"US=D:\\FILES\\\nSY=4\n", "C:\\GAMES\\", {"dos", "DIR", "C:\\", "/W"}, " DIR C:\\ /W ", "d/FILES/GAMES"},
      {"US=D:\\FILES\\\nSY=4\n", "C:\\", {"DOS"}, " ", "d/FILES"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=4\n", "P:\\DOCS\\", {"DOS", "x"}, " x ", "c/USERS/ABC/DOCS"},
      // The privilege is tested before the letter P: the real drive P:.
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=6\n", "P:\\", {"DOS", "x"}, " x ", "p"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=6\n", "D:\\FILES\\NEWS\\", {"DOS", "x"}, " x ", "d/FILES/NEWS"},
      {"US=D:\\FILES\\\nSY=4\n", "C:\\", {"DOS", std::string(73, 'L')}, " " + std::string(73, 'L') + " ", "d/FILES"},
  };
  for (const auto& c : cases) {
    ChildStation m(c.settings);
    RunResult r = m.from(c.from, c.words);
    // The script itself ends with status 0, so the 1 is the module's own.
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, "DOS[-c][" + c.line + "] IN[" + m.real(c.directory) + "]\n" + plain_prompt(c.from)) << c.line;
    // The child ran in a mapped host directory, but the state file must still name the directory
    // the user started from.
    EXPECT_EQ(m.state(), crlf(c.from + "\n"));
  }
}

// The limit counts the spaces around the words: 73 letters make a line of 75 and still run in the
// test above, 74 make 76 and do not. Two words of 40 would each fit alone but give 83 together.
TEST(RunDosCommand, OverlongLineRunsNothing) {
  ChildStation m("US=D:\\FILES\\\nSY=4\n");
  EXPECT_EQ(m.from("C:\\", {"DOS", std::string(74, 'L')}).out, plain_prompt("C:\\"));
  EXPECT_EQ(m.from("C:\\", {"DOS", std::string(40, 'L'), std::string(40, 'M')}).out, plain_prompt("C:\\"));
  EXPECT_EQ(m.from("C:\\", {"DOS", std::string(5000, 'L')}).out, plain_prompt("C:\\"));
}

TEST(RunDosCommand, OutputBeforeTheChildComesFirst) {
  ChildStation m("US=D:\\FILES\\\nSY=4\n");
  // The greeting is the module's output and the next line the child's, written by another process.
  // If the greeting were still buffered when the child starts, it would come out after that line.
  RunResult r = m.st.brimlo({kUser, "0", "DOS", "VER"});
  EXPECT_EQ(r.out, greeting() + "DOS[-c][ VER ] IN[" + m.real("d/FILES") + "]\n" + plain_prompt("C:\\"));
}

// A processor that cannot be started looks to the user like one that printed nothing: the prompt
// alone, with the same status 1.
TEST(RunDosCommand, MissingProcessorReportsNothing) {
  ChildStation m("US=D:\\FILES\\\nSY=4\n");
  m.st.set_env("COMSPEC", m.st.path("no-such-program"));
  RunResult r = m.from("C:\\", {"DOS", "DIR"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, plain_prompt("C:\\"));
}

TEST(ViewArchive, ViewerPathRules) {
  struct Case {
    std::string settings, from;
    std::vector<std::string> words;
    std::string file;  // the viewer's host path below the station; "" when no viewer runs
  } cases[] = {
      {kMappedUser, "C:\\GAMES\\", {"VIEW", "SPACE.ZIP"}, "d/FILES/GAMES/SPACE.ZIP"},
      {kMappedUser, "C:\\GAMES\\", {"view", "space.zip", "more"}, "d/FILES/GAMES/space.zip"},
      {kMappedUser, "D:\\", {"VIEW", "A.ZIP"}, "d/PUB/A.ZIP"},
      {kMappedUser, "P:\\DOCS\\", {"VIEW", "A.ZIP"}, "c/USERS/ABC/DOCS/A.ZIP"},
      {kMappedUser, "C:\\GAMES\\", {"VIEW", "..\\X.ZIP"}, "d/FILES/X.ZIP"},
      {kMappedUser, "C:\\GAMES\\", {"VIEW", "..\\..\\X.ZIP"}, ""},
      {kMappedUser, "C:\\GAMES\\", {"VIEW"}, ""},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=2\n", "C:\\GAMES\\", {"VIEW", "SPACE.ZIP"}, "c/GAMES/SPACE.ZIP"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=2\n", "P:\\", {"VIEW", "A.ZIP"}, "c/USERS/ABC/A.ZIP"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=2\n", "C:\\", {"VIEW", "..\\..\\D\\X.ZIP"}, "c/D/X.ZIP"},
  };
  for (const auto& c : cases) {
    ChildStation m(c.settings);
    RunResult r = m.from(c.from, c.words);
    // One row has VIEW without a file name, so words[1] may not exist.
    std::string what = c.from + " " + (c.words.size() > 1 ? c.words[1] : "");
    EXPECT_EQ(r.status, 1) << what;
    std::string viewer = c.file.empty() ? "" : "FV[" + m.st.path(c.file) + "][/C]\n";
    EXPECT_EQ(r.out, viewer + plain_prompt(c.from)) << what;
  }
}

TEST(ViewArchive, MissingViewerAndFirstRun) {
  ChildStation m(kMappedUser);
  RunResult r = m.st.brimlo({kUser, "0", "VIEW", "A.ZIP"});
  EXPECT_EQ(r.out, greeting() + "FV[" + m.st.path("d/FILES/A.ZIP") + "][/C]\n" + plain_prompt("C:\\"));
  m.st.remove("pg/FV");
  // With PATH on the station's "empty" folder, a program named FV installed on the host cannot be
  // found in place of the removed script.
  m.st.set_env("PATH", m.st.path("empty"));
  r = m.from("C:\\", {"VIEW", "A.ZIP"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, plain_prompt("C:\\"));
}

}  // namespace
}  // namespace brimlo_test
