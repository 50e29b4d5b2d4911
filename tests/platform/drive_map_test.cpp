#include "platform/posix/drive_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/platform/temp_tree.h"

namespace {

using Roots = std::map<char, std::string>;

Roots roots_of(const dos::DriveMap& map) {
  Roots roots;
  for (int d = 0; d < dos::kDriveLetters; ++d)
    if (!map.roots[d].empty()) roots[static_cast<char>('A' + d)] = map.roots[d];
  return roots;
}

struct TableCase {
  const char* value;  // nullptr: DOS_DRIVES unset
  Roots expected;
};

TEST(parse_drive_table, EntriesTable) {
  const TableCase cases[] = {
      {nullptr, {{'C', "/"}}},
      {"", {{'C', "/"}}},
      {"C=/srv/bbs;D=/srv/files", {{'C', "/srv/bbs"}, {'D', "/srv/files"}}},
      {" d = files/ ; e=../pub;", {{'D', "/home/op/files"}, {'E', "/home/pub"}}},
      {"C=/a/./b//c/../", {{'C', "/a/b"}}},
      {"C=/..", {{'C', "/"}}},
      {"C=/a;C=/b", {{'C', "/b"}}},
      {"F=.", {{'F', "/home/op"}}},
      // Nothing usable: the default table.
      {"garbage;1=/x;CC=/y;E=", {{'C', "/"}}},
      // Without C: the table has no C: either.
      {"D=/x;bad", {{'D', "/x"}}},
  };
  for (const TableCase& c : cases)
    EXPECT_EQ(roots_of(dos::parse_drive_table(c.value, "/home/op")), c.expected)
        << (c.value ? c.value : "(unset)");
}

TEST(parse_drive_table, RelativeEntriesNeedAWorkingDirectory) {
  EXPECT_EQ(roots_of(dos::parse_drive_table("C=files;D=/abs", "")), (Roots{{'D', "/abs"}}));
}

// Every entry that is passed over, and every fallback, is said, naming the
// entry; a table without mistakes says nothing.
TEST(parse_drive_table, MistakesAreNamed) {
  struct Case {
    const char* value;
    std::vector<std::string> warnings;
  } cases[] = {
      {nullptr, {}},
      {"", {}},
      {"C=/srv/bbs;;D=/srv/files;", {}},
      {"C=/srv/bbs;D/srv/files",
       {"DOS_DRIVES entry \"D/srv/files\" is not LETTER=DIRECTORY; passed over"}},
      {"C=/a; CC=/y ;1=/x;E=",
       {"DOS_DRIVES entry \"CC=/y\" is not LETTER=DIRECTORY; passed over",
        "DOS_DRIVES entry \"1=/x\" has no drive letter A to Z; passed over",
        "DOS_DRIVES entry \"E=\" names no directory; passed over"}},
      {"C=/a;c=/b", {"DOS_DRIVES names drive C: twice; /b replaces /a"}},
      {"garbage",
       {"DOS_DRIVES entry \"garbage\" is not LETTER=DIRECTORY; passed over",
        "DOS_DRIVES holds no usable entry; drive C: is the host's root /"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    dos::parse_drive_table(c.value, "/home/op", &warnings);
    EXPECT_EQ(warnings, c.warnings) << (c.value ? c.value : "(unset)");
  }
  std::vector<std::string> warnings;
  dos::parse_drive_table("C=files", "", &warnings);
  EXPECT_EQ(warnings[0], "DOS_DRIVES entry \"C=files\" is relative, and the working directory is unknown; passed over");
}

TEST(check_drive_folders, NamesDrivesWithoutTheirDirectory) {
  dos::DriveMap map = dos::parse_drive_table("C=/;D=/no/such/folder;E=/dev/null", "/");
  std::vector<std::string> warnings;
  dos::check_drive_folders(map, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{"DOS_DRIVES drive D: /no/such/folder does not exist",
                                                "DOS_DRIVES drive E: /dev/null is not a directory"}));
}

struct LocateCase {
  const char* directory;
  bool found;
  int drive;
  const char* dos_directory;
};

TEST(locate_host_directory, DeepestMappingWins) {
  dos::DriveMap map = dos::parse_drive_table("C=/;D=/srv/files;E=/srv/files/pub;F=/srv/files/pub", "/");
  const LocateCase cases[] = {
      {"/", true, 2, "\\"},
      {"/home/Op", true, 2, "\\home\\Op"},
      {"/srv/files", true, 3, "\\"},
      {"/srv/filesx", true, 2, "\\srv\\filesx"},
      {"/srv/files/pub/new", true, 4, "\\new"},  // E: and F: tie, the first letter wins
      {"/srv/a:b", false, 0, ""},                // no DOS path can spell it
  };
  for (const LocateCase& c : cases) {
    int drive = -1;
    std::string directory;
    ASSERT_EQ(dos::locate_host_directory(map, c.directory, drive, directory), c.found) << c.directory;
    if (!c.found) continue;
    EXPECT_EQ(drive, c.drive) << c.directory;
    EXPECT_EQ(directory, c.dos_directory) << c.directory;
  }
  dos::DriveMap only_d = dos::parse_drive_table("D=/srv/files", "/");
  int drive;
  std::string directory;
  EXPECT_FALSE(dos::locate_host_directory(only_d, "/home", drive, directory));
}

using StartPosition = platform_test::TempTree;

TEST_F(StartPosition, WorkingDirectoryOnAMappedDrive) {
  start("C=c;D=c/pub", "c/pub/Incoming");
  EXPECT_EQ(dos::current_drive(), 3);
  EXPECT_EQ(dos::current_directory(3), "\\INCOMING");
  EXPECT_EQ(dos::current_directory(2), "\\");
  EXPECT_EQ(dos::current_directory(4), "");  // no E:
}

TEST_F(StartPosition, WorkingDirectoryOutsideEveryDrive) {
  start("D=d", "work");
  EXPECT_EQ(dos::current_drive(), 2);
  EXPECT_EQ(dos::current_directory(3), "\\");
}

TEST_F(StartPosition, RelativeEntryFromTheWorkingDirectory) {
  write("files/X.TXT", "x");
  start("E=../files", "work", true);
  std::string host;
  ASSERT_TRUE(dos::host_path("E:\\X.TXT", host));
  EXPECT_EQ(host, path("files/X.TXT"));
}

}  // namespace
