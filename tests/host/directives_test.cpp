// The module's last reply line as the front reads it, and what the front
// sends for the directives that need no transfer: bytes on a link in
// memory, over a drive laid out in a temporary folder.
#include "host/directives.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/host/memory_port.h"
#include "tests/platform/temp_tree.h"
#include "tests/support/named_cases.h"

namespace {

using host::DirectiveKind;
using link_test::MemoryPort;

struct SplitCase {
  const char* name;
  std::string reply;
  std::string shown;
  DirectiveKind kind;
  std::string argument;
};
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class SplitDirective : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitDirective, TakesTheLastLineThatIsNotEmpty) {
  const SplitCase& c = GetParam();
  const host::SplitReply split = host::split_directive(c.reply);
  EXPECT_EQ(split.shown, c.shown);
  EXPECT_EQ(split.directive.kind, c.kind);
  EXPECT_EQ(split.directive.argument, c.argument);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SplitDirective,
    testing::Values(
        SplitCase{"ListAfterText", "Listing:\r\nW C:\\GAMES\\*.ZIP\r\n", "Listing:\r\n", DirectiveKind::List,
                  "C:\\GAMES\\*.ZIP"},
        SplitCase{"EmptyLinesAfterItDoNotCount", "YD C:\\A.TXT\r\n\r\n\n", "", DirectiveKind::Download, "C:\\A.TXT"},
        SplitCase{"UnixLineEnds", "one\ntwo\nYU C:\\\n", "one\ntwo\n", DirectiveKind::Upload, "C:\\"},
        SplitCase{"WithoutALineEnd", "V C:\\README.TXT", "", DirectiveKind::Type, "C:\\README.TXT"},
        // A path keeps its blanks: only the first blank ends the word.
        SplitCase{"APathWithBlanks", "V C:\\A B.TXT\r\n", "", DirectiveKind::Type, "C:\\A B.TXT"},
        SplitCase{"InfoStandsAlone", "I\r\n", "", DirectiveKind::Info, ""},
        SplitCase{"OperatorStandsAlone", "SYS\r\n", "", DirectiveKind::Operator, ""},
        SplitCase{"InfoWithAnArgumentIsUnknown", "I C:\\\r\n", "", DirectiveKind::Unknown, ""},
        SplitCase{"ListWithoutAPathIsUnknown", "W\r\n", "", DirectiveKind::Unknown, ""},
        SplitCase{"WordsAreCaseSensitive", "w C:\\\r\n", "", DirectiveKind::Unknown, ""},
        SplitCase{"AnUnknownWord", "text\r\nZAP C:\\\r\n", "text\r\n", DirectiveKind::Unknown, ""},
        SplitCase{"NothingAtAll", "", "", DirectiveKind::None, ""},
        SplitCase{"OnlyLineEnds", "\r\n\r\n", "", DirectiveKind::None, ""}),
    CaseName());

// C: on c/, the user's C: its FILES folder, the process in work/ as the
// front's PG directory; local time is UTC so that listings read the same
// everywhere.
class Directives : public platform_test::TempTree {
 protected:
  void SetUp() override {
    TempTree::SetUp();
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) old_tz_ = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    make_dir("c/FILES/EMPTY");
    write("c/FILES/GAMES/SPACE.ZIP", "12345");
    start("C=c");
    profile_.call = "N0CALL";
    profile_.areas = {"C:\\FILES\\"};
    paths_ = host::make_area_paths(profile_);
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", old_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    TempTree::TearDown();
  }
  // Sets a file's modification time.
  void set_mtime(const std::string& relative, std::time_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0);
  }
  // What the link carried for one directive line, and whether the link
  // lasted.
  std::string carried(const std::string& line, bool* lasted = nullptr) {
    MemoryPort port;
    host::Link link(port, {});
    host::ConnectedUser user{config_, profile_, paths_, link, "N0CALL-7"};
    const bool going = host::carry_out(host::split_directive(line).directive, user);
    if (lasted) *lasted = going;
    return port.sent;
  }
  host::StationConfig config_;
  host::UserProfile profile_;
  host::AreaPaths paths_;
  bool had_tz_ = false;
  std::string old_tz_;
};

// The listing's lines to the byte: name padded to 12, size right-aligned in
// 10, date and time to the minute, counts in the footer; the eol is CR.
TEST_F(Directives, ListingLinesAndCountsToTheByte) {
  set_mtime("c/FILES/GAMES/SPACE.ZIP", 1120737670);  // 2005-07-07 12:01:10
  set_mtime("c/FILES/EMPTY", 1120737670);
  EXPECT_EQ(carried("W C:\\GAMES\\"),
            "\r Directory of C:\\GAMES\\*.*\r\r"
            "SPACE.ZIP             5  2005-07-07 12:01\r"
            "        1 file(s)              5 bytes\r"
            "        0 dir(s)\r");
  EXPECT_EQ(carried("W C:\\EM*.*"),
            "\r Directory of C:\\EM*.*\r\r"
            "EMPTY             <DIR>  2005-07-07 12:01\r"
            "        0 file(s)              0 bytes\r"
            "        1 dir(s)\r");
}

// Only a search of everything in a directory that is there lists an empty
// one with its zero counts; other searches that find nothing find no file.
TEST_F(Directives, WhatFindsNothingIsAnEmptyDirectoryOrNoFile) {
  struct Case {
    const char* name;
    const char* line;
    const char* heading;
    bool empty_directory;
  } cases[] = {
      {"an empty directory", "W C:\\EMPTY", "C:\\EMPTY\\*.*", true},
      {"its pattern of everything", "W C:\\EMPTY\\*.*", "C:\\EMPTY\\*.*", true},
      {"a pattern that matches nothing", "W C:\\GAMES\\*.TXT", "C:\\GAMES\\*.TXT", false},
      {"a directory that is not there", "W C:\\NOSUCH\\*.*", "C:\\NOSUCH\\*.*", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string head = std::string("\r Directory of ") + c.heading + "\r\r";
    EXPECT_EQ(carried(c.line), head + (c.empty_directory ? "        0 file(s)              0 bytes\r"
                                                           "        0 dir(s)\r"
                                                         : "File not found\r"));
  }
}

// V types as DOS does: CR bytes dropped, a Ctrl-Z ends the text, and the
// last line gets its end.
TEST_F(Directives, TypedTextEndsAtCtrlZWithALineEnd) {
  write("c/FILES/NOTE.TXT", "one\r\ntwo\r\r\nthree\x1a" "hidden\r\n");
  write("c/FILES/OPEN.TXT", "no line end");
  EXPECT_EQ(carried("V C:\\NOTE.TXT"), "\rone\rtwo\rthree\r");
  EXPECT_EQ(carried("V C:\\OPEN.TXT"), "\rno line end\r");
  EXPECT_EQ(carried("V C:\\NOSUCH.TXT"), "\rNot shown: NOSUCH.TXT: file not found\r");
  EXPECT_EQ(carried("V C:\\GAMES"), "\rNot shown: GAMES: file not found\r");
}

// The answers that need no file: what the link carries, and that it lasts.
TEST_F(Directives, LinesThatAreNoTransferGetAnAnswer) {
  struct Case {
    const char* line;
    const char* sent;
  } cases[] = {
      {"SYS", "\rSYS: the operator's mode is not available over the link\r"},
      {"ZAP C:\\", "\rUnknown request from the file area\r"},
      {"", "\rNo file named\r"},
  };
  for (const Case& c : cases) {
    bool lasted = false;
    EXPECT_EQ(carried(c.line, &lasted), c.sent) << c.line;
    EXPECT_TRUE(lasted) << c.line;
  }
}

// I shows the real path behind each drive to a privileged user only, and
// says when DOS commands are allowed.
TEST_F(Directives, StationInfoShowsRealPathsOnlyWhenPrivileged) {
  config_.name = "TESTST";
  profile_.areas = {"C:\\FILES\\", "C:\\FILES\\GAMES\\"};
  struct Case {
    const char* name;
    int privileges;
    const char* personal;
    const char* drives;
    bool real_paths_line, dos_line;
  } cases[] = {
      {"plain user", 0, "", "C:, D:, no personal drive", false, false},
      {"with a personal drive", 0, "C:\\USERS\\N0CALL", "C:, D:, P: (personal)", false, false},
      {"privileged", 2, "", "C: = C:\\FILES\\, D: = C:\\FILES\\GAMES\\, no personal drive", true, false},
      {"DOS allowed only", 4, "", "C:, D:, no personal drive", false, true},
      {"both", 6, "", "C: = C:\\FILES\\, D: = C:\\FILES\\GAMES\\, no personal drive", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile_.privileges = c.privileges;
    profile_.personal = c.personal;
    MemoryPort port;
    host::Link link(port, {});
    const host::ConnectedUser user{config_, profile_, paths_, link, "N0CALL-7"};
    const std::string info = host::station_info(user);
    const std::string head = "\r\nStation TESTST\r\n  Connected: N0CALL-7\r\n  Drives: " + std::string(c.drives) +
                             (c.real_paths_line ? "\r\n  Every drive may be named by its real path" : "") +
                             (c.dos_line ? "\r\n  DOS commands allowed" : "") + "\r\n  Local time ";
    ASSERT_EQ(info.substr(0, head.size()), head) << info;
    // The local time to the minute, then the end of the text.
    EXPECT_EQ(info.size(), head.size() + 16 + 2) << info;
    EXPECT_TRUE(info.ends_with("\r\n")) << info;
  }
}

}  // namespace
