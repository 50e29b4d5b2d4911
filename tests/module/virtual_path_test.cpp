/*
 * Checks the step from the virtual path a user sees to the real path behind it: which drive
 * letters count, whether a path climbs above its root, what an argument does to the current path,
 * and which real path results. make_session supplies the same mapped drives for an ordinary and
 * for a privileged user; for the latter, letters other than P already name real drives. Tests that
 * resolve paths hold an EmptyDrives for their whole length.
 */
#include "module/virtual_path.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"

namespace brimlo {
namespace {

// C: stands for D:\FILES\, D: for E:\PUB\, P: for C:\USERS\ABC\.
Session make_session(bool privileged) {
  Session s;
  std::strcpy(s.settings.drive_roots[0], "D:\\FILES\\");
  std::strcpy(s.settings.drive_roots[1], "E:\\PUB\\");
  // Slot 2 holds text but lies past drive_count, so E: must be refused to an ordinary user.
  std::strcpy(s.settings.drive_roots[2], "F:\\OUT_OF_USE\\");
  s.settings.drive_count = 2;
  s.settings.privileged = privileged;
  std::strcpy(s.personal_root, "C:\\USERS\\ABC\\");
  return s;
}

// Resolving looks for links on the way, so the drives of make_session are
// there, on one empty folder: every path below them is plain text.
class EmptyDrives {
 public:
  EmptyDrives() {
    std::string base = (std::filesystem::temp_directory_path() / "drives.XXXXXX").string();
    if (mkdtemp(base.data())) folder_ = base;
    setenv("DOS_DRIVES", ("C=" + folder_ + ";D=" + folder_ + ";E=" + folder_).c_str(), 1);
    dos::init_platform();
  }
  ~EmptyDrives() {
    unsetenv("DOS_DRIVES");
    std::error_code ignored;
    // The overload with an error_code does not throw on a file system error; an exception leaving
    // a destructor would end the program.
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

// The second argument is a drive number, 2 for C: and 3 for D:, used when the value names no drive
// of its own. " ~ " stands for no root, both for an empty value and for one too long. E:HOME stays
// without a backslash after its colon; only the one at the end is added.
TEST(build_personal_root, FromThePersonalDirectory) {
  struct Case {
    std::string value;
    int drive;
    const char* root;
  } cases[] = {
      {"", 2, " ~ "},
      {"\\USERS\\ABC", 2, "C:\\USERS\\ABC\\"},
      {"USERS", 2, "C:\\USERS\\"},
      {"E:\\HOME\\", 2, "E:\\HOME\\"},
      {"E:HOME", 2, "E:HOME\\"},
      {"\\PRIV", 3, "D:\\PRIV\\"},
      {"\\" + std::string(66, 'X') + "\\", 2, " ~ "},  // would be 71 characters
  };
  for (const auto& c : cases) {
    Session s;
    std::strcpy(s.settings.personal_dir, c.value.c_str());
    build_personal_root(s, c.drive);
    EXPECT_STREQ(s.personal_root, c.root) << c.value;
  }
}

// A privileged session may use letters beyond the mapped ones, but A and B stay refused. The bytes
// 0x80 and 0xFF are there because a plain char can be negative.
TEST(drive_letter_valid, MappedLettersPersonalDriveAndPrivilege) {
  Session user = make_session(false), sysop = make_session(true);
  struct Case {
    char letter;
    bool user, sysop;
  } cases[] = {
      {'C', true, true},   {'D', true, true},   {'P', true, true},  {'E', false, true},
      {'Z', false, true},  {'[', false, true},  {'A', false, false}, {'B', false, false},
      {'1', false, false}, {'p', false, true},  {'\x80', false, false}, {'\xFF', false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drive_letter_valid(user, c.letter), c.user) << c.letter;
    EXPECT_EQ(drive_letter_valid(sysop, c.letter), c.sysop) << c.letter;
  }
  // P passes as a letter even without a personal directory; it is resolve_virtual_path that then
  // refuses the path.
  Session none;
  EXPECT_FALSE(drive_letter_valid(none, 'C'));
  EXPECT_TRUE(drive_letter_valid(none, 'P'));
}

// The depth starts at 0, a name adds one and ".." takes one away; once below 0 the path is
// refused, even if a later name would climb back. C:\GAMES\..\..\X.ZIP goes 1, 0, -1. Both kinds
// of slash separate components, and a D: in the middle is a name like another.
TEST(path_confined, DepthNeverBelowTheRoot) {
  Session user = make_session(false);
  struct Case {
    const char* path;
    bool confined;
  } cases[] = {
      {"C:\\", true},
      {"C:\\GAMES\\..\\X.ZIP", true},
      {"C:\\GAMES\\..\\..\\X.ZIP", false},
      {"C:\\..", false},
      {"C:\\.\\.\\A\\..", true},
      {"C:/A/../..", false},
      {"C:\\A/..\\..", false},
      {"C:\\\\A\\\\..\\\\", true},
      {"C:\\A\\D:\\..\\..\\..\\X", false},
      {"C:\\...\\X", true},  // "..." is a name, not a step up
      {"C:..\\X", false},
      {"C:X..\\Y", false},   // its remainder "..\Y" would leave the root
      {"d:\\x", true},
      {"E:\\X", false},      // not one of the user's drives
      {"P:\\DOCS\\..", true},
      {"\x80:\\X", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_confined(user, c.path), c.confined) << c.path;
  EXPECT_TRUE(path_confined(make_session(true), "C:\\..\\..\\X"));
}

TEST(resolve_virtual_path, RootsRemaindersAndPersonalDrive) {
  EmptyDrives drives;
  Session user = make_session(false), sysop = make_session(true);
  const std::string none = "(none)";
  struct Case {
    const Session* session;
    std::string path;
    std::string real;
  } cases[] = {
      {&user, "C:\\", "D:\\FILES\\"},
      {&user, "C:\\GAMES\\", "D:\\FILES\\GAMES\\"},
      {&user, "D:\\NEWS\\", "E:\\PUB\\NEWS\\"},
      {&user, "d:\\news\\", "E:\\PUB\\news\\"},
      {&user, "P:\\DOCS\\", "C:\\USERS\\ABC\\DOCS\\"},
      {&user, "E:\\", none},  // slot 2 is out of use
      {&user, "A:\\", none},
      {&user, "C:\\..\\", none},
      {&sysop, "C:\\DOS\\", "C:\\DOS\\"},
      {&sysop, "C:\\..\\", "C:\\..\\"},
      {&sysop, "P:\\DOCS\\", "C:\\USERS\\ABC\\DOCS\\"},
      {&user, "p:\\docs\\", "C:\\USERS\\ABC\\docs\\"},
      {&sysop, "p:\\docs\\", "p:\\docs\\"},  // a real path: only "P" is the personal drive
  };
  for (const auto& c : cases) {
    char real[kRealPathSize];
    bool resolved = resolve_virtual_path(*c.session, c.path.c_str(), real);
    EXPECT_EQ(resolved ? std::string(real) : none, c.real) << c.path;
  }

  // 79 characters is the longest real path.
  char real[kRealPathSize];
  std::string longest = "C:\\" + std::string(79 - 9, 'X');
  ASSERT_TRUE(resolve_virtual_path(user, longest.c_str(), real));
  EXPECT_EQ(std::strlen(real), 79u);
  EXPECT_FALSE(resolve_virtual_path(user, (longest + "Y").c_str(), real));
}

TEST(resolve_virtual_path, NoRootIsNeverTheWorkingDirectory) {
  EmptyDrives drives;
  Session none;  // no US= line
  std::strcpy(none.personal_root, " ~ ");
  char real[kRealPathSize];
  EXPECT_FALSE(resolve_virtual_path(none, "C:\\", real));
  // With no root in front, the remainder would be the bare name USRINFO.DAT, which a host looks up
  // in its working directory.
  EXPECT_FALSE(resolve_virtual_path(none, "C:\\USRINFO.DAT", real));
  // P: without a personal directory names nothing at all.
  EXPECT_FALSE(resolve_virtual_path(none, "P:\\X.ZIP", real));
  EXPECT_FALSE(resolve_virtual_path(none, "P:\\", real));
}

TEST(apply_path_argument, JoinsReplacesOrRefuses) {
  struct Case {
    bool privileged;
    const char* current;
    std::string argument;
    const char* result;  // nullptr: refused, the path stays
  } cases[] = {
      {false, "C:\\GAMES\\", "SPACE.ZIP", "C:\\GAMES\\SPACE.ZIP"},
      {false, "C:\\GAMES\\", "\\NEWS\\X.TXT", "C:\\NEWS\\X.TXT"},
      {false, "C:\\GAMES\\", "D:\\README", "D:\\README"},
      {false, "C:\\GAMES\\", "d:\\x", "d:\\x"},
      {false, "C:\\GAMES\\", "..\\X.ZIP", "C:\\GAMES\\..\\X.ZIP"},
      {false, "C:\\GAMES\\", "..\\..\\X.ZIP", nullptr},
      {true, "C:\\GAMES\\", "..\\..\\X.ZIP", "C:\\GAMES\\..\\..\\X.ZIP"},
      {false, "C:\\", "..", nullptr},
      {false, "C:\\A\\", "..", "C:\\A\\.."},
      {false, "C:\\GAMES\\", "E:\\X", nullptr},
      {false, "C:\\GAMES\\", "/../..", nullptr},
      {false, "C:\\GAMES\\", std::string(60, 'N'),
       "C:\\GAMES\\NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"},  // 69
      {false, "C:\\GAMES\\", std::string(61, 'N'), nullptr},  // 70 characters
      {true, "C:\\GAMES\\", std::string(500, 'N'), nullptr},
  };
  for (const auto& c : cases) {
    Session s = make_session(c.privileged);
    std::strcpy(s.virtual_path, c.current);
    bool accepted = apply_path_argument(s, c.argument.c_str());
    EXPECT_EQ(accepted, c.result != nullptr) << c.argument;
    EXPECT_STREQ(s.virtual_path, c.result ? c.result : c.current) << c.argument;
  }
}

}  // namespace
}  // namespace brimlo
