/*
 * Checks how the DOS_DRIVES text becomes a table of host roots, and how that table turns a host
 * directory back into a drive and DOS directory. The first tests call the parser, the folder check
 * and the lookup directly with literal paths. The StartPosition tests then build a real temporary
 * tree, start the platform inside it and ask for the resulting current drive and directories.
 * Drives are numbered from 0 for A, so C is 2.
 */
#include "platform/posix/drive_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/platform/temp_tree.h"
#include "tests/support/named_cases.h"

namespace {

using Roots = std::map<char, std::string>;

// Reduces the fixed array to the letters that have a root, so a comparison also fails on a drive
// that should not be there. An empty string marks an unmapped letter.
Roots roots_of(const dos::DriveMap& map) {
  Roots roots;
  for (int d = 0; d < dos::kDriveLetters; ++d)
    if (!map.roots[d].empty()) roots[static_cast<char>('A' + d)] = map.roots[d];
  return roots;
}

struct TableCase {
  const char* name;
  const char* value;  // nullptr: DOS_DRIVES unset
  Roots expected;
};
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class DriveTable : public testing::TestWithParam<TableCase> {};

TEST_P(DriveTable, Roots) {
  EXPECT_EQ(roots_of(dos::parse_drive_table(GetParam().value, "/home/op")), GetParam().expected);
}

// Relative directories join /home/op before "." and ".." are folded, so "../pub" gives /home/pub.
// Blanks around letter and directory go, and the letter is raised to upper case. C: at the root is
// supplied when no entry is usable; one good entry, as in "D=/x;bad", is enough to leave C:
// unmapped.
INSTANTIATE_TEST_SUITE_P(
    Entries, DriveTable,
    testing::Values(
        TableCase{"UnsetIsCAtTheRoot", nullptr, {{'C', "/"}}},
        TableCase{"EmptyIsCAtTheRoot", "", {{'C', "/"}}},
        TableCase{"TwoEntries", "C=/srv/bbs;D=/srv/files", {{'C', "/srv/bbs"}, {'D', "/srv/files"}}},
        TableCase{"BlanksLowerCaseAndRelativeDirectories", " d = files/ ; e=../pub;",
                  {{'D', "/home/op/files"}, {'E', "/home/pub"}}},
        TableCase{"DirectoryNormalised", "C=/a/./b//c/../", {{'C', "/a/b"}}},
        TableCase{"DotDotStopsAtTheHostRoot", "C=/..", {{'C', "/"}}},
        TableCase{"LaterEntryReplacesEarlier", "C=/a;C=/b", {{'C', "/b"}}},
        TableCase{"DotIsTheWorkingDirectory", "F=.", {{'F', "/home/op"}}},
        TableCase{"NothingUsableGivesTheDefault", "garbage;1=/x;CC=/y;E=", {{'C', "/"}}},
        TableCase{"WithoutCThereIsNoC", "D=/x;bad", {{'D', "/x"}}}),
    CaseName());

// An empty working directory means it is unknown. The relative C entry is dropped, and since D is
// usable no default C: takes its place.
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
    // The whole list is compared, so order and number count too: messages follow the entries from
    // left to right, with the fallback last. Entries are quoted without their surrounding blanks,
    // as " CC=/y " shows.
    EXPECT_EQ(warnings, c.warnings) << (c.value ? c.value : "(unset)");
  }
  std::vector<std::string> warnings;
  dos::parse_drive_table("C=files", "", &warnings);
  EXPECT_EQ(warnings[0], "DOS_DRIVES entry \"C=files\" is relative, and the working directory is unknown; passed over");
}

// A missing folder and a path that exists but is no directory get different messages. /dev/null
// serves for the second, being a device; C: on / passes silently.
TEST(check_drive_folders, NamesDrivesWithoutTheirDirectory) {
  dos::DriveMap map = dos::parse_drive_table("C=/;D=/no/such/folder;E=/dev/null", "/");
  std::vector<std::string> warnings;
  dos::check_drive_folders(map, warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{"DOS_DRIVES drive D: /no/such/folder does not exist",
                                                "DOS_DRIVES drive E: /dev/null is not a directory"}));
}

struct LocateCase {
  const char* name;
  const char* directory;
  bool found;
  int drive;
  const char* dos_directory;
};
void PrintTo(const LocateCase& c, std::ostream* out) { *out << c.name; }

class LocateHostDirectory : public testing::TestWithParam<LocateCase> {};

TEST_P(LocateHostDirectory, DeepestMappingWins) {
  // The roots nest on purpose: / holds /srv/files, which holds /srv/files/pub, and E and F share
  // that last one.
  dos::DriveMap map = dos::parse_drive_table("C=/;D=/srv/files;E=/srv/files/pub;F=/srv/files/pub", "/");
  const LocateCase& c = GetParam();
  int drive = -1;
  std::string directory;
  ASSERT_EQ(dos::locate_host_directory(map, c.directory, drive, directory), c.found);
  // A failed lookup promises nothing about the two outputs, so the drive and directory in such a
  // row are not compared.
  if (!c.found) return;
  EXPECT_EQ(drive, c.drive);
  EXPECT_EQ(directory, c.dos_directory);
}

// /srv/files/pub/new lies below all four roots; E and F are deepest, E comes first, and the rest
// becomes \new. A root must match whole path pieces, so /srv/filesx belongs to C and not to D.
INSTANTIATE_TEST_SUITE_P(
    Directories, LocateHostDirectory,
    testing::Values(
        LocateCase{"HostRoot", "/", true, 2, "\\"},
        LocateCase{"SpellingKept", "/home/Op", true, 2, "\\home\\Op"},
        LocateCase{"ARootItself", "/srv/files", true, 3, "\\"},
        LocateCase{"ANameThatOnlyBeginsWithARoot", "/srv/filesx", true, 2, "\\srv\\filesx"},
        LocateCase{"EqualRootsTheFirstLetterWins", "/srv/files/pub/new", true, 4, "\\new"},
        LocateCase{"UnspellableInADosPath", "/srv/a:b", false, 0, ""}),
    CaseName());

TEST(locate_host_directory, NoRootHoldsIt) {
  dos::DriveMap only_d = dos::parse_drive_table("D=/srv/files", "/");
  int drive;
  std::string directory;
  EXPECT_FALSE(dos::locate_host_directory(only_d, "/home", drive, directory));
}

using StartPosition = platform_test::TempTree;

// The working directory lies below both roots, and D, the deeper, wins. Its name comes back in
// upper case, whereas locate_host_directory keeps the host's spelling.
TEST_F(StartPosition, WorkingDirectoryOnAMappedDrive) {
  start("C=c;D=c/pub", "c/pub/Incoming");
  EXPECT_EQ(dos::current_drive(), 3);
  EXPECT_EQ(dos::current_directory(3), "\\INCOMING");
  EXPECT_EQ(dos::current_directory(2), "\\");
  EXPECT_EQ(dos::current_directory(4), "");  // no E:
}

TEST_F(StartPosition, WorkingDirectoryOutsideEveryDrive) {
  start("D=d", "work");
  // The current drive falls back to C even though the table maps only D.
  EXPECT_EQ(dos::current_drive(), 2);
  EXPECT_EQ(dos::current_directory(3), "\\");
}

TEST_F(StartPosition, RelativeEntryFromTheWorkingDirectory) {
  write("files/X.TXT", "x");
  // The last argument passes "../files" through untouched, so the parser resolves it from work.
  // Without it the helper would put the tree's own path in front and the entry would point outside
  // the tree.
  start("E=../files", "work", true);
  std::string host;
  ASSERT_TRUE(dos::host_path("E:\\X.TXT", host));
  EXPECT_EQ(host, path("files/X.TXT"));
}

}  // namespace
