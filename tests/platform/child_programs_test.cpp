/*
 * Runs real programs through run_command_processor and run_viewer and checks what they were given,
 * where they ran and what status came back. The fixture sets up a temporary drive C: and can write
 * small shell scripts that record their arguments in a file, which the test then reads. PATH and
 * COMSPEC steer which program is started, so the fixture resets them around each test.
 */
#include "platform/child_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/critical_error.h"
#include "platform/dos_files.h"
#include "platform/text_file.h"
#include "tests/platform/capture_stdout.h"
#include "tests/platform/temp_tree.h"

namespace {

using platform_test::capture_stdout;
namespace fs = std::filesystem;

class ChildPrograms : public platform_test::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    // Copied into a string, because a later setenv may invalidate the pointer that getenv returns.
    saved_path_ = getenv("PATH") ? getenv("PATH") : "";
    unsetenv("COMSPEC");
    make_dir("c/FILES/Games");
    start("C=c");
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("COMSPEC");
    TempTree::TearDown();
  }

  // An executable script that writes its arguments, one per line, into
  // `record` below the folder.
  void script(const std::string& relative, const std::string& record, mode_t mode = 0755) {
    // $0 shows which file was started, and the quoted "$@" keeps an argument with blanks on one
    // line.
    write(relative, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + path(record) + "'\n");
    chmod(path(relative).c_str(), mode);
  }

  std::string saved_path_;
};

TEST_F(ChildPrograms, CommandProcessorRunsInTheCurrentDosDirectory) {
  ASSERT_TRUE(dos::change_directory("C:\\files\\games"));
  EXPECT_EQ(dos::run_command_processor(("pwd > '" + path("pwd.txt") + "'").c_str()), 0);
  EXPECT_EQ(read("pwd.txt"), path("c/FILES/Games") + "\n");
  // The program itself stays where it was started.
  EXPECT_EQ(fs::current_path(), path("work"));
  EXPECT_EQ(dos::run_command_processor("exit 3"), 3);

  // A drive without a host folder: the command runs in the working directory.
  start("C=c;D=gone");
  // Drive numbers count from 0 for A:, so 3 is D:.
  ASSERT_TRUE(dos::select_drive(3));
  EXPECT_EQ(dos::run_command_processor(("pwd > '" + path("pwd.txt") + "'").c_str()), 0);
  EXPECT_EQ(read("pwd.txt"), path("work") + "\n");
}

// A host that stops reading the reply must not end a run with a status it
// does not know; the programs the module starts get the ordinary signal.
TEST_F(ChildPrograms, BrokenPipeIgnoredByTheModuleNotByItsChildren) {
  dos::install_critical_error_handler();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  // The pipe has no reader left. The default action of SIGPIPE would end this process here;
  // ignored, it lets write fail with EPIPE.
  EXPECT_EQ(::write(ends[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);

  // An ignored signal stays ignored across exec, so the child has to get the default action back
  // before its program starts. The status line holds a hexadecimal mask in which signal n is bit n
  // - 1; SIGPIPE is 13 on Linux, so its bit is 0x1000.
  ASSERT_EQ(dos::run_command_processor(("grep SigIgn /proc/self/status > '" + path("ignored.txt") + "'").c_str()), 0);
  std::string line = read("ignored.txt");
  ASSERT_NE(line.find(':'), std::string::npos) << line;
  unsigned long long ignored = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << line;
}

TEST_F(ChildPrograms, CommandProcessorFromComspec) {
  script("bin/comspec", "args.txt");
  setenv("COMSPEC", path("bin/comspec").c_str(), 1);
  EXPECT_EQ(dos::run_command_processor(" DIR C:\\ /W "), 0);
  // The command arrives as one argument after -c, with the blanks at both ends kept.
  EXPECT_EQ(read("args.txt"), path("bin/comspec") + "\n-c\n DIR C:\\ /W \n");
  setenv("COMSPEC", path("bin/nosuch").c_str(), 1);
  EXPECT_EQ(dos::run_command_processor(" "), -1);
}

TEST_F(ChildPrograms, PendingOutputComesFirst) {
  std::string out = capture_stdout([] {
    // This text must be written out before the child starts, since the child writes straight to
    // the same descriptor and would otherwise come first.
    dos::out_printf("before\n");
    dos::run_command_processor("printf child");
    dos::out_printf("\nafter\n");
  });
  EXPECT_EQ(out, "before\r\nchild\r\nafter\r\n");
}

TEST_F(ChildPrograms, ListingsAfterAChildShowItsFiles) {
  ASSERT_TRUE(dos::change_directory("C:\\FILES"));
  dos::DirSearch search;
  ASSERT_TRUE(search.find_first("C:\\FILES\\*.*", dos::kAttrDirectory));  // caches the listing
  // The child changes the folder behind the cached listing; a stale one would lack made.txt, and
  // its lower-case spelling could not be found.
  ASSERT_EQ(dos::run_command_processor("touch made.txt"), 0);
  std::string host;
  ASSERT_TRUE(dos::host_path("C:\\FILES\\MADE.TXT", host));
  EXPECT_EQ(host, path("c/FILES/made.txt"));
}

TEST_F(ChildPrograms, ViewerStartedDirectlyWithoutAShell) {
  script("work/fv", "args.txt");
  // A shell would split this name at the semicolon and run the touch commands; started directly,
  // the viewer gets it as one argument and none of the pwned files appears.
  const char* name = "C:\\FILES\\a b;touch pwned$(touch pwned2)`touch pwned3`.zip";
  EXPECT_EQ(dos::run_viewer(name, "/C"), 0);
  EXPECT_EQ(read("args.txt"),
            path("work/fv") + "\n" + path("c/FILES/a b;touch pwned$(touch pwned2)`touch pwned3`.zip") + "\n/C\n");
  for (const char* made : {"work/pwned", "work/pwned2", "work/pwned3", "c/FILES/pwned"})
    EXPECT_FALSE(exists(made)) << made;
}

TEST_F(ChildPrograms, ViewerFoundInWorkingDirectoryThenAlongPath) {
  script("bin1/notfv", "args.txt");
  script("bin2/Fv.Exe", "args.txt");
  script("bin3/FV", "args.txt");
  write("work/fv.com", "not executable");  // no execute permission: passed over
  // bin1 has no matching name, and the empty entry between the colons does not stop the search.
  // Upper and lower case don't matter for Fv.Exe, and bin2 wins because it comes first, although
  // bin3 has the bare name.
  setenv("PATH", (path("bin1") + "::" + path("bin2") + ":" + path("bin3")).c_str(), 1);
  EXPECT_EQ(dos::run_viewer("C:\\FILES\\X.ZIP", "/C"), 0);
  EXPECT_EQ(read("args.txt"), path("bin2/Fv.Exe") + "\n" + path("c/FILES/X.ZIP") + "\n/C\n");

  script("work/FV.COM", "args.txt");
  EXPECT_EQ(dos::run_viewer("C:\\FILES\\X.ZIP", "/C"), 0);
  EXPECT_EQ(read("args.txt"), path("work/FV.COM") + "\n" + path("c/FILES/X.ZIP") + "\n/C\n");

  // The bare name beats .COM and .EXE in one directory.
  script("work/fV", "args.txt");
  EXPECT_EQ(dos::run_viewer("C:\\FILES\\X.ZIP", "/C"), 0);
  EXPECT_EQ(read("args.txt"), path("work/fV") + "\n" + path("c/FILES/X.ZIP") + "\n/C\n");
}

TEST_F(ChildPrograms, NoViewerNothingRun) {
  setenv("PATH", path("empty").c_str(), 1);
  EXPECT_EQ(dos::run_viewer("C:\\FILES\\X.ZIP", "/C"), -1);
  // Now a viewer can be found, so the second -1 comes from the drive alone, and the missing
  // args.txt shows that the script was not run.
  script("work/fv", "args.txt");
  EXPECT_EQ(dos::run_viewer("Q:\\X.ZIP", "/C"), -1);  // no drive, no host path to give it
  EXPECT_FALSE(exists("args.txt"));
}

}  // namespace
