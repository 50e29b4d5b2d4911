// DOS and VIEW as a Windows station runs them, against brimlo.exe under
// Wine: the command processor is Wine's own cmd.exe, started as
// "%COMSPEC% /C LINE" in the DOS current directory, and FV is a Win32
// program found in the working directory or along PATH, whose arguments
// arrive exactly as the module gave them.  The Linux forms of these cases
// (sh -c, host paths) are in tests/module/child_commands_test.cpp.
//
// Runs in the Wine lane only (tests/wine/run-lane), which names the
// cross-built stand-in viewer in WINE_LANE_FV.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/module/module_station.h"

namespace brimlo_test {
namespace {

class WineChildPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* viewer = std::getenv("WINE_LANE_FV");
    if (!viewer || !*viewer || !std::getenv("STATION_RUNNER"))
      GTEST_SKIP() << "runs in the Wine lane only (tests/wine/run-lane)";
    std::FILE* f = std::fopen(viewer, "rb");
    ASSERT_NE(f, nullptr) << viewer;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) viewer_bytes_.append(buffer, n);
    std::fclose(f);
  }
  std::string viewer_bytes_;
};

TEST_F(WineChildPrograms, CommandProcessorRunsTheLineInTheCurrentDirectory) {
  struct Case {
    std::string settings, from;
    std::vector<std::string> words;
    std::string output;  // what cmd.exe prints
  } cases[] = {
      {"US=D:\\FILES\\\nSY=4\n", "C:\\GAMES\\", {"DOS", "CD"}, "D:\\FILES\\GAMES\r\n"},
      {"US=D:\\FILES\\\nSY=4\n", "C:\\", {"dos", "cd"}, "D:\\FILES\r\n"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=4\n", "P:\\DOCS\\", {"DOS", "CD"}, "C:\\USERS\\ABC\\DOCS\r\n"},
      // The privilege is tested before the letter P: the real drive P:.
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=6\n", "P:\\", {"DOS", "CD"}, "P:\\\r\n"},
      {"US=D:\\FILES\\\nSY=4\n", "C:\\", {"DOS", "ECHO", "one", "two"}, "one two \r\n"},
  };
  for (const auto& c : cases) {
    ModuleStation m(c.settings);
    RunResult r = m.from(c.from, c.words);
    EXPECT_EQ(r.status, 1) << c.words.back();
    EXPECT_EQ(r.out, c.output + plain_prompt(c.from)) << c.words.back();
    EXPECT_EQ(m.state(), crlf(c.from + "\n"));
  }
}

TEST_F(WineChildPrograms, CommandLineReachesTheProcessorUnchanged) {
  // The redirection is cmd.exe's to carry out, in the directory DOS chose.
  ModuleStation m("US=D:\\FILES\\\nSY=4\n");
  RunResult r = m.from("C:\\GAMES\\", {"DOS", "ECHO", "written>", "OUT.TXT"});
  EXPECT_EQ(r.out, plain_prompt("C:\\GAMES\\"));
  // ECHO keeps the blank that stood before the redirection.
  EXPECT_EQ(m.st.read_file("d/FILES/GAMES/OUT.TXT"), "written \r\n");
}

TEST_F(WineChildPrograms, ViewerGetsTheRealPathAsOneArgument) {
  struct Case {
    std::string settings, from, name, viewer_path;
  } cases[] = {
      {"US=D:\\FILES\\\nSY=0\n", "C:\\GAMES\\", "SPACE.ZIP", "D:\\FILES\\GAMES\\SPACE.ZIP"},
      {"US=D:\\FILES\\\nSY=2\n", "C:\\GAMES\\", "SPACE.ZIP", "C:\\GAMES\\SPACE.ZIP"},
      {"US=D:\\FILES\\\nSY=0\n", "C:\\GAMES\\", "..\\X.ZIP", "D:\\FILES\\X.ZIP"},
      {"PR=\\USERS\\ABC\nUS=D:\\FILES\\\nSY=0\n", "P:\\DOCS\\", "a.zip", "C:\\USERS\\ABC\\DOCS\\a.zip"},
      // One word with blanks and a trailing backslash: quoted for the
      // viewer's runtime, it still arrives as one argument.
      {"US=D:\\FILES\\\nSY=0\n", "C:\\GAMES\\", "MY FILE.ZIP", "D:\\FILES\\GAMES\\MY FILE.ZIP"},
      {"US=D:\\FILES\\\nSY=0\n", "C:\\", "GAMES\\DOS\\", "D:\\FILES\\GAMES\\DOS"},
      // The file's own spelling from the directory, not the name as typed.
      {"US=D:\\FILES\\\nSY=0\n", "C:\\", "games\\space.zip", "D:\\FILES\\GAMES\\SPACE.ZIP"},
      {"US=D:\\FILES\\\nSY=0\n", "C:\\", "ReadMe.Txt", "D:\\FILES\\README.TXT"},
      {"US=D:\\files\\\nSY=0\n", "C:\\", "games\\new.zip", "D:\\FILES\\GAMES\\new.zip"},
  };
  for (const auto& c : cases) {
    ModuleStation m(c.settings);
    m.st.write_file("d/FILES/GAMES/SPACE.ZIP", "zip");
    m.st.write_file("pg/FV.EXE", viewer_bytes_);
    RunResult r = m.from(c.from, {"VIEW", c.name});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.out, "FV.EXE[" + c.viewer_path + "][/C]\n" + plain_prompt(c.from)) << c.name;
  }
}

TEST_F(WineChildPrograms, ViewerFoundAsWindowsFindsAProgram) {
  // The working directory first, then PATH; in one directory .COM before
  // .EXE, in any case of letters.
  {
    ModuleStation m("US=D:\\FILES\\\nSY=0\n");
    m.st.write_file("d/BIN/FV.EXE", viewer_bytes_);
    m.st.set_env("WINEPATH", "D:\\BIN");  // Wine's way to put a folder on PATH
    EXPECT_EQ(m.from("C:\\", {"VIEW", "A.ZIP"}).out,
              "FV.EXE[D:\\FILES\\A.ZIP][/C]\n" + plain_prompt("C:\\"));
    m.st.write_file("pg/fv.exe", viewer_bytes_);
    EXPECT_EQ(m.from("C:\\", {"VIEW", "A.ZIP"}).out,
              "fv.exe[D:\\FILES\\A.ZIP][/C]\n" + plain_prompt("C:\\"));
    m.st.write_file("pg/FV.COM", viewer_bytes_);
    EXPECT_EQ(m.from("C:\\", {"VIEW", "A.ZIP"}).out,
              "FV.COM[D:\\FILES\\A.ZIP][/C]\n" + plain_prompt("C:\\"));
  }
  {
    // A file merely named FV is no program on Windows.
    ModuleStation m("US=D:\\FILES\\\nSY=0\n");
    m.st.write_file("pg/FV", viewer_bytes_);
    EXPECT_EQ(m.from("C:\\", {"VIEW", "A.ZIP"}).out, plain_prompt("C:\\"));
  }
}

}  // namespace
}  // namespace brimlo_test
