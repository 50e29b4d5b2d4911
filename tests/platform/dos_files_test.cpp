#include "platform/dos_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix/listing_cache.h"
#include "tests/platform/temp_tree.h"

namespace {

using platform_test::TempTree;
namespace fs = std::filesystem;

// A directory entry cut down to what the tables compare. Date and time are left out, since files
// made during a run carry the time of that run.
struct Listed {
  std::string name;
  uint8_t attributes;
  uint64_t size;
  bool operator==(const Listed&) const = default;
};

// Used by the test library when a comparison fails. The cast keeps the attribute byte from
// streaming as a character: the directory SUB prints as SUB/16/0.
std::ostream& operator<<(std::ostream& out, const Listed& e) {
  return out << e.name << "/" << int(e.attributes) << "/" << e.size;
}

// The argument search is the attribute mask; search_state is the search itself. find_first just
// begins the search, and the first entry also comes from find_next, which gives null at the end. A
// refused search and one without matches both come out as an empty list.
std::vector<std::string> names(const char* pattern, uint8_t search) {
  std::vector<std::string> out;
  dos::DirSearch search_state;
  if (!search_state.find_first(pattern, search)) return out;
  while (const dos::DirEntry* e = search_state.find_next()) out.push_back(e->name);
  return out;
}

std::vector<Listed> entries(const char* pattern, uint8_t search, dos::SearchDetail detail = dos::SearchDetail::Full) {
  std::vector<Listed> out;
  dos::DirSearch search_state;
  if (!search_state.find_first(pattern, search, detail)) return out;
  while (const dos::DirEntry* e = search_state.find_next()) out.push_back({e->name, e->attributes, e->size});
  return out;
}

// A refusal becomes the text "(none)", so one table column can hold both outcomes.
std::string host(const char* dos_path) {
  std::string out;
  return dos::host_path(dos_path, out) ? out : "(none)";
}

// C: and D: on two folders, the process in work/, outside both.
class DosFiles : public TempTree {
 protected:
  // Files come before start(), which puts the drives on them. The contents matter: space.zip has
  // five bytes, the size a later test expects, and USRINFO.DAT lies in work/ to be reached by its
  // bare name.
  void SetUp() override {
    TempTree::SetUp();
    write("c/FILES/Games/space.zip", "12345");
    write("c/FILES/README", "r");
    write("d/Pub/x.txt", "x");
    write("work/USRINFO.DAT", "settings");
    start("C=c;D=d");
  }
};

// Components that exist take the host's spelling whatever case was asked for; from the first
// missing one on, the path stays as written. So C:\New\files\Games keeps "files" although c/FILES
// exists, because that folder is not inside New. A ".." removes the component before it even if
// that is missing: FILES\.\NEW\..\GAMES\. comes down to FILES\GAMES.
TEST_F(DosFiles, PathsToHostPaths) {
  struct Case {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\files\\GAMES\\SPACE.ZIP", path("c/FILES/Games/space.zip")},
      {"c:/Files/games/Space.Zip", path("c/FILES/Games/space.zip")},
      {"C:\\", path("c")},
      {"C:\\..\\..\\FILES", path("c/FILES")},  // ".." stops at the drive's root
      {"C:\\FILES\\.\\NEW\\..\\GAMES\\.", path("c/FILES/Games")},
      {"C:\\files\\New\\Thing.Txt", path("c/FILES/New/Thing.Txt")},  // missing: as written
      {"C:\\New\\files\\Games", path("c/New/files/Games")},          // and everything below it
      {"usrinfo.dat", path("work/USRINFO.DAT")},                      // bare: working directory
      {"State.X", path("work/State.X")},
      {"D:\\PUB\\X.TXT", path("d/Pub/x.txt")},
      {"\\FILES", path("c/FILES")},  // the current drive, C:
      {"Q:\\X", "(none)"},           // no such drive
      {"C:\\D:\\X", "(none)"},       // a component no host name can hold
      {"C:\\FILES\\A*B", "(none)"},
      {"1:\\X", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(host(c.dos), c.host) << c.dos;
}

// A user folder takes the names user_file gave out, whatever their letter
// case, and no other: the station's own bare names stay where they are.
TEST_F(DosFiles, UserFilesLieInTheUserFolderWhenOneIsGiven) {
  write("work/G4ABC", "station file");
  write("user/usrinfo.dat", "own settings");
  EXPECT_EQ(dos::user_file("USRINFO.DAT"), "USRINFO.DAT");  // no folder: nothing changes
  EXPECT_EQ(host("USRINFO.DAT"), path("work/USRINFO.DAT"));

  setenv("DOS_USER_FOLDER", path("user").c_str(), 1);
  dos::init_platform();
  unsetenv("DOS_USER_FOLDER");
  EXPECT_EQ(host("USRINFO.DAT"), path("work/USRINFO.DAT"));  // not asked for yet
  const std::string settings = dos::user_file("USRINFO.DAT");
  const std::string state = dos::user_file("G4ABC");
  const std::string beside = dos::user_file("G4ABC.$$$");
  EXPECT_EQ(host(settings.c_str()), path("user/usrinfo.dat"));
  EXPECT_EQ(host("Usrinfo.Dat"), path("user/usrinfo.dat"));
  EXPECT_EQ(host(state.c_str()), path("user/G4ABC"));
  EXPECT_EQ(host("YAPPLBL.SYS"), path("work/YAPPLBL.SYS"));
  EXPECT_EQ(host("C:\\USRINFO.DAT"), path("c/USRINFO.DAT"));  // only the bare name

  // Written beside the state file and moved over it: both in the folder.
  FILE* file = dos::open_file(beside.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("C:\\\r\n", file);
  std::fclose(file);
  EXPECT_TRUE(dos::replace_file(beside.c_str(), state.c_str()));
  EXPECT_EQ(read("user/G4ABC"), "C:\\\r\n");
  EXPECT_EQ(read("work/G4ABC"), "station file");
  EXPECT_TRUE(dos::delete_file(state.c_str()));
  EXPECT_TRUE(exists("work/G4ABC"));
}

TEST_F(DosFiles, RelativePathsFollowTheCurrentDirectory) {
  ASSERT_TRUE(dos::change_directory("C:\\files"));
  // Drive numbers count from zero at A:, so 2 is C: and 3 is D:. The directory comes back in upper
  // case, without its drive letter.
  EXPECT_EQ(dos::current_directory(2), "\\FILES");
  EXPECT_EQ(host("games\\space.zip"), path("c/FILES/Games/space.zip"));
  // The first ".." goes from \FILES to the root and the second stays there, which leaves c/x.
  EXPECT_EQ(host("..\\..\\x"), path("c/x"));
  // Without a backslash after the colon the path starts at the drive's current directory, not at
  // its root.
  EXPECT_EQ(host("C:games"), path("c/FILES/Games"));
  // A bare name stays in the working directory whatever the current one is.
  EXPECT_EQ(host("USRINFO.DAT"), path("work/USRINFO.DAT"));

  // chdir on another drive leaves the current drive alone.
  ASSERT_TRUE(dos::change_directory("D:\\pub"));
  EXPECT_EQ(dos::current_drive(), 2);
  EXPECT_EQ(dos::current_directory(3), "\\PUB");
  ASSERT_TRUE(dos::select_drive(3));
  // The backslashes keep this from being a bare name, so it starts at \PUB on D:. The ".." takes
  // X.TXT off again although that is a file and not a directory.
  EXPECT_EQ(host("X.TXT\\..\\x.txt"), path("d/Pub/x.txt"));
  EXPECT_TRUE(dos::change_directory(".."));
  EXPECT_EQ(dos::current_directory(3), "\\");

  EXPECT_FALSE(dos::select_drive(4));
  EXPECT_FALSE(dos::change_directory("C:\\NOSUCH"));
  EXPECT_FALSE(dos::change_directory("C:\\FILES\\README"));  // a file
  // The refused changes above left the drive's directory as it was.
  EXPECT_EQ(dos::current_directory(2), "\\FILES");
}

TEST_F(DosFiles, PathsThatCannotExistAreSimplyNotFound) {
  uint8_t attributes;
  for (const char* p : {" ~ \\DOCS\\A.TXT", " ~ ", "C:\\D:\\X", "C:\\FILES\\*.*", "C:\\FILES\\a|b", "Q:\\"}) {
    EXPECT_FALSE(dos::get_attributes(p, &attributes)) << p;
    EXPECT_EQ(dos::open_file(p, "rb"), nullptr) << p;
    dos::DirSearch search;
    EXPECT_FALSE(search.find_first(std::string(p).append("\\*.*").c_str(), dos::kAttrDirectory)) << p;
  }
}

// An exact match wins, then the all upper-case name, then the first match in byte order. For mIX
// there is no exact entry, so MIX is taken; for AB neither of the first two exists, and Ab
// precedes ab because 'A' is 0x41 and 'a' is 0x61.
TEST_F(DosFiles, ExactSpellingFirstThenTheUpperCaseTwin) {
  write("c/T/mix", "lower");
  write("c/T/Mix", "mixed");
  write("c/T/MIX", "upper");
  write("c/T/ab", "1");
  write("c/T/Ab", "2");
  EXPECT_EQ(host("C:\\T\\mix"), path("c/T/mix"));
  EXPECT_EQ(host("C:\\T\\Mix"), path("c/T/Mix"));
  EXPECT_EQ(host("C:\\T\\mIX"), path("c/T/MIX"));
  EXPECT_EQ(host("C:\\T\\AB"), path("c/T/Ab"));  // no upper-case twin: first in byte order
  EXPECT_EQ(host("C:\\T\\aB"), path("c/T/Ab"));

  // The listing shows each twin group once, with the entry that opening the
  // listed name reaches.
  EXPECT_EQ(entries("C:\\T\\*.*", 0),
            (std::vector<Listed>{{"AB", 0x20, 1}, {"MIX", 0x20, 5}}));
}

TEST_F(DosFiles, SearchOrderNamesAndUnspellableNames) {
  write("c/S/zeta.txt");
  write("c/S/Alpha.TXT");
  write("c/S/_under");
  write("c/S/beta");
  write("c/S/a:b");
  write("c/S/back\\slash");
  write("c/S/tab\tname");
  write("c/S/long file name.text");
  write("c/S/\x82t\x82");
  make_dir("c/S/Twin");
  write("c/S/twin");
  // Names alike in their first eight bytes, one ending at the eighth, and
  // bytes from 0x80 on, which no letter case touches (0xE1 is no 0xC1).
  for (const char* name : {"abcdefgh", "ABCDEFGHJ", "abcdefghi", "ABCDEFG", "\xE1x", "\xC1y"})
    write(std::string("c/S/") + name);
  EXPECT_EQ(names("C:\\S\\*.*", 0),
            (std::vector<std::string>{"ABCDEFG", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHJ", "ALPHA.TXT", "BETA",
                                      "LONG FILE NAME.TEXT", "ZETA.TXT", "_UNDER", "\x82T\x82", "\xC1Y", "\xE1X"}));
  EXPECT_EQ(names("C:\\S\\*.TXT", 0), (std::vector<std::string>{"ALPHA.TXT", "ZETA.TXT"}));
  // Case twins shorter than eight bytes: one entry, the first in byte order
  // (the folder, which a search without 0x10 leaves out).
  EXPECT_EQ(entries("C:\\S\\TW*", 0x10), (std::vector<Listed>{{"TWIN", 0x10, 0}}));
  EXPECT_EQ(names("C:\\S\\BETA.*", 0), (std::vector<std::string>{"BETA"}));
  EXPECT_EQ(names("C:\\S\\*.TEXT", 0), (std::vector<std::string>{"LONG FILE NAME.TEXT"}));
  EXPECT_EQ(names("C:\\S\\", 0), (std::vector<std::string>{}));  // no name to search
}

// A folder of more names than the listing sorts at once comes out in one
// order all the same: names alike in their first eight bytes, shorter and
// longer, and case twins, spread over the whole folder.  Its statuses are
// read on several threads, each entry's its own name's; links are followed
// and one leading nowhere is passed over, as are names that vanish while
// the search goes on.
TEST_F(DosFiles, SearchOrderOfALargeFolder) {
  setenv("TZ", "UTC", 1);
  tzset();
  std::vector<std::string> expected{"LINKED"};
  for (int i = 0; i < 20000; ++i) {
    // Written in no order; ten names alike in their first eight bytes,
    // one of them ending there, and every hundredth with a twin in lower
    // case, which the search shows once, in upper case.
    const int j = i * 7919 % 20000;
    char name[16];
    if (j % 10 == 3)
      std::snprintf(name, sizeof name, "%07dX", j / 10);
    else
      std::snprintf(name, sizeof name, "%07dX.%d", j / 10, j % 10);
    const std::string file = path(std::string("c/L/") + name);
    write(std::string("c/L/") + name, std::string(j % 13, 'x'));
    if (j % 9 == 0) fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
    struct timeval at[2] = {{1120737671 + j * 977L, 0}, {1120737671 + j * 977L, 0}};
    ASSERT_EQ(utimes(file.c_str(), at), 0);
    if (j % 100 == 0) write(std::string("c/L/") + std::string(name).replace(7, 1, "x"));
    expected.push_back(name);
  }
  fs::create_symlink("0000001X.2", path("c/L/LINKED"));
  fs::create_symlink("nowhere", path("c/L/DANGLING"));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names("C:\\L\\*.*", 0), expected);

  dos::DirSearch search;
  ASSERT_TRUE(search.find_first("C:\\L\\*.*", 0));
  size_t seen = 0;
  while (const dos::DirEntry* e = search.find_next()) {
    ASSERT_LT(seen, expected.size());
    const std::string& name = expected[seen++];
    ASSERT_EQ(e->name, name);
    struct stat st;
    ASSERT_EQ(stat(path("c/L/" + name).c_str(), &st), 0);
    uint16_t date, time;
    dos::dos_date_and_time_words(st.st_mtime, date, time);
    EXPECT_EQ(e->attributes, (st.st_mode & S_IWUSR) ? 0x20 : 0x21) << name;
    EXPECT_EQ(e->size, static_cast<uint64_t>(st.st_size)) << name;
    EXPECT_EQ(e->date, date) << name;
    EXPECT_EQ(e->time, time) << name;
    EXPECT_EQ(e->link, name == "LINKED") << name;
  }
  EXPECT_EQ(seen, expected.size());

  // Names far past the search's first entries removed once it has begun.
  ASSERT_TRUE(search.find_first("C:\\L\\*.*", 0));
  std::vector<std::string> left(expected.begin(), expected.begin() + 12000);
  for (size_t i = 12000; i < expected.size(); ++i) {
    if (i % 3 == 0)
      fs::remove(path("c/L/" + expected[i]));
    else
      left.push_back(expected[i]);
  }
  std::vector<std::string> listed;
  while (const dos::DirEntry* e = search.find_next()) listed.push_back(e->name);
  EXPECT_EQ(listed, left);
  unsetenv("TZ");
  tzset();
}

// The entries of a listing are made one at a time as the search goes on: a
// name that vanished meanwhile is passed over rather than shown stale, and
// a search begun anew forgets the one before.
TEST_F(DosFiles, SearchMakesEachEntryWhenItsTurnComes) {
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write(std::string("c/S/") + name, "12");
  dos::DirSearch search;
  ASSERT_TRUE(search.find_first("C:\\S\\*.*", 0));
  const dos::DirEntry* e = search.find_next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "A.TXT");
  // Removed on the host side, so the layer is not told: b.txt was there when the search began and
  // has to be found missing when its turn comes.
  fs::remove(path("c/S/b.txt"));
  // The file grows from two bytes to five after the search began; the size 5 below shows that it
  // was looked up late.
  write("c/S/c.txt", "grown");
  e = search.find_next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "C.TXT");
  EXPECT_EQ(e->size, 5u);
  // The first search still had D.TXT to give. Starting anew on the same object must yield it once,
  // not twice.
  ASSERT_TRUE(search.find_first("C:\\S\\D.*", 0));
  e = search.find_next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->name, "D.TXT");
  EXPECT_EQ(search.find_next(), nullptr);
  // Asking again after the end keeps giving null.
  EXPECT_EQ(search.find_next(), nullptr);
}

// The mask adds kinds of entries to the plain files: 0x02 hidden, 0x04 system, 0x10 directories.
// Read-only files are listed without being asked for. An entry with two such bits needs both in
// the mask, so .GIT (0x12) is absent for 0x10 and for 0x02 and appears for 0x12.
TEST_F(DosFiles, SearchAttributes) {
  write("c/A/plain.txt", "p");
  write("c/A/locked.txt", "l");
  chmod(path("c/A/locked.txt").c_str(), 0444);
  write("c/A/.hidden", "h");
  make_dir("c/A/Sub");
  make_dir("c/A/.git");
  mkfifo(path("c/A/pipe").c_str(), 0644);

  // The bits come from the host: a leading dot gives hidden, mode 0444 gives read-only, and a
  // pipe, being neither file nor directory, counts as system with size 0. LOCKED.TXT is thus 0x20
  // + 0x01 = 0x21. The entries "." and ".." are not hidden despite their dots.
  const Listed dot{".", 0x10, 0}, dotdot{"..", 0x10, 0}, plain{"PLAIN.TXT", 0x20, 1},
      locked{"LOCKED.TXT", 0x21, 1}, hidden{".HIDDEN", 0x22, 1}, sub{"SUB", 0x10, 0}, git{".GIT", 0x12, 0},
      pipe{"PIPE", 0x04, 0};
  struct Case {
    uint8_t search;
    std::vector<Listed> expected;
  } cases[] = {
      {0x00, {locked, plain}},
      {0x20, {locked, plain}},
      {0x01, {locked, plain}},
      {0x10, {dot, dotdot, locked, plain, sub}},
      {0x02, {hidden, locked, plain}},
      {0x04, {locked, pipe, plain}},
      {0x12, {dot, dotdot, git, hidden, locked, plain, sub}},
      {0x16, {dot, dotdot, git, hidden, locked, pipe, plain, sub}},
      {0x08, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries("C:\\A\\*.*", c.search), c.expected) << int(c.search);

  // Names only: the same entries, with the same bits save read-only, also
  // through links, whose kind only their status tells.
  fs::create_directory_symlink("Sub", path("c/A/linkdir"));
  fs::create_symlink("plain.txt", path("c/A/linkfile"));
  for (const Case& c : cases) {
    std::vector<Listed> full = entries("C:\\A\\*.*", c.search);
    std::vector<Listed> names_only = entries("C:\\A\\*.*", c.search, dos::SearchDetail::Names);
    // Stops the test on a mismatch, because the loop below uses the length of one list to index
    // the other.
    ASSERT_EQ(names_only.size(), full.size()) << int(c.search);
    for (size_t i = 0; i < full.size(); ++i) {
      EXPECT_EQ(names_only[i].name, full[i].name);
      EXPECT_EQ(names_only[i].attributes, full[i].attributes & ~dos::kAttrReadOnly) << full[i].name;
    }
  }

  // A drive's root has no "." and "..".
  EXPECT_EQ(names("D:\\*.*", 0x10), (std::vector<std::string>{"PUB"}));
}

// A walk must not pass over part of a tree in silence: a directory that is
// there but cannot be read is told apart from one that is missing or empty.
TEST_F(DosFiles, SearchTellsAnUnreadableDirectoryFromAMissingOrEmptyOne) {
  make_dir("c/EMPTY");
  make_dir("c/LOCKED/INSIDE");  // before the first search: listings are kept for the run
  make_dir("c/LISTONLY/INSIDE");
  // One object serves all the searches, so each find_first has to set unreadable() afresh; the
  // last pair of checks shows it cleared after a search that succeeds.
  dos::DirSearch search;
  EXPECT_FALSE(search.find_first("C:\\EMPTY\\*.ZIP", 0x20));
  EXPECT_FALSE(search.unreadable());
  EXPECT_FALSE(search.find_first("C:\\NOSUCH\\*.*", 0x10));
  EXPECT_FALSE(search.unreadable());
  EXPECT_FALSE(search.find_first("Z:\\*.*", 0x10));
  EXPECT_FALSE(search.unreadable());

  // Permission bits do not keep root out, so the rest would fail there. The checks above hold for
  // any user and have already run.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory; the fault injection tests cover it";
  chmod(path("c/LOCKED").c_str(), 0);
  EXPECT_FALSE(search.find_first("C:\\LOCKED\\*.*", 0x10));
  EXPECT_TRUE(search.unreadable());
  // The mode is put back at once, since removing INSIDE later needs write and search permission on
  // its parent.
  chmod(path("c/LOCKED").c_str(), 0755);
  // Listed but not searchable (a tree given 0644 by mistake): no name can be
  // examined, so it cannot be read either.
  chmod(path("c/LISTONLY").c_str(), 0444);
  EXPECT_FALSE(search.find_first("C:\\LISTONLY\\*.*", 0x10));
  EXPECT_TRUE(search.unreadable());
  EXPECT_FALSE(search.find_first("C:\\LISTONLY\\*.*", 0x10, dos::SearchDetail::Names));
  EXPECT_TRUE(search.unreadable());
  chmod(path("c/LISTONLY").c_str(), 0755);
  EXPECT_TRUE(search.find_first("C:\\FILES\\*.*", 0x10));
  EXPECT_FALSE(search.unreadable());
}

// A last component without wildcards selects that one entry, but the mask still applies: GAMES is
// a directory and shows up for 0x10, not for 0.
TEST_F(DosFiles, SearchForOneNameNeedsNoWildcard) {
  std::vector<Listed> found = entries("c:\\files\\games\\SPACE.ZIP", 0);
  EXPECT_EQ(found, (std::vector<Listed>{{"SPACE.ZIP", 0x20, 5}}));
  EXPECT_EQ(entries("C:\\FILES\\GAMES", 0), (std::vector<Listed>{}));  // a directory, not asked for
  EXPECT_EQ(entries("C:\\FILES\\GAMES", 0x10), (std::vector<Listed>{{"GAMES", 0x10, 0}}));
  EXPECT_EQ(entries("C:\\FILES\\NOSUCH.ZIP", 0x16), (std::vector<Listed>{}));
  EXPECT_EQ(names("usrinfo.*", 0), (std::vector<std::string>{"USRINFO.DAT"}));  // bare: working directory
}

TEST_F(DosFiles, Attributes) {
  write("c/FILES/.profile");
  write("c/FILES/ro.txt");
  chmod(path("c/FILES/ro.txt").c_str(), 0444);
  make_dir("c/FILES/.cache");
  make_dir("c/FILES/rodir");
  // The missing write permission does not show: the table expects plain 0x10 for RODIR, as
  // read-only is reported for files and not for directories.
  chmod(path("c/FILES/rodir").c_str(), 0555);
  FILE* big = fopen(path("c/FILES/big.bin").c_str(), "wb");
  ASSERT_NE(big, nullptr);
  // Sets the length without writing the data. 5,000,000,000 is above the 32-bit limit; cut to 32
  // bits it would read 705,032,704.
  ASSERT_EQ(ftruncate(fileno(big), 5'000'000'000LL), 0);
  fclose(big);
  struct Case {
    const char* path;
    int attributes;  // -1: not found
  } cases[] = {
      {"C:\\FILES\\README", 0x20}, {"C:\\FILES\\.PROFILE", 0x22}, {"C:\\FILES\\RO.TXT", 0x21},
      {"C:\\FILES\\GAMES", 0x10},  {"C:\\FILES\\.CACHE", 0x12},   {"C:\\FILES\\RODIR", 0x10},
      {"C:\\", 0x10},              {"C:\\FILES\\NOSUCH", -1},     {"C:\\FILES\\README\\X", -1},
  };
  for (const Case& c : cases) {
    uint8_t attributes = 0;
    bool found = dos::get_attributes(c.path, &attributes);
    // Minus one lies outside the range of an attribute byte, so "not found" cannot be mistaken for
    // a set of bits.
    EXPECT_EQ(found ? attributes : -1, c.attributes) << c.path;
  }

  // Sizes beyond 32 bits are kept whole.
  EXPECT_EQ(entries("C:\\FILES\\BIG.BIN", 0), (std::vector<Listed>{{"BIG.BIN", 0x20, 5'000'000'000ULL}}));
}

TEST(DosClock, DateAndTimeWordsInLocalTimeClamped) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    int64_t seconds;
    uint16_t date, time;
  } cases[] = {
      {1120737671, (25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | (11 / 2)},  // 2005-07-07 12:01:11
      {315532800, (0 << 9) | (1 << 5) | 1, 0},                                    // 1980-01-01 00:00:00
      {0, (0 << 9) | (1 << 5) | 1, 0},                                            // before 1980
      {-86400, (0 << 9) | (1 << 5) | 1, 0},
      {4354819199, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},    // 2107-12-31 23:59:59
      {7258118400, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},    // 2200
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos::dos_date_word(c.seconds), c.date) << c.seconds;
    EXPECT_EQ(dos::dos_time_word(c.seconds), c.time) << c.seconds;
    uint16_t date = 0, time = 0;
    dos::dos_date_and_time_words(c.seconds, date, time);
    EXPECT_EQ(date, c.date) << c.seconds;
    EXPECT_EQ(time, c.time) << c.seconds;
  }
  setenv("TZ", "EST5", 1);  // local time, not UTC
  tzset();
  EXPECT_EQ(dos::dos_date_word(1120737671 - 12 * 3600), (25 << 9) | (7 << 5) | 6);
  EXPECT_EQ(dos::dos_time_word(1120737671 - 12 * 3600), (19 << 11) | (1 << 5) | 5);
  unsetenv("TZ");
  tzset();
}

TEST_F(DosFiles, SearchGivesTheModificationTime) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct timeval times[2] = {{1120737671, 0}, {1120737671, 0}};
  ASSERT_EQ(utimes(path("c/FILES/README").c_str(), times), 0);
  dos::DirSearch search;
  ASSERT_TRUE(search.find_first("C:\\FILES\\README", 0));
  const dos::DirEntry* e = search.find_next();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->date, (25 << 9) | (7 << 5) | 7);
  EXPECT_EQ(e->time, (12 << 11) | (1 << 5) | 5);
  EXPECT_EQ(search.find_next(), nullptr);

  // A listing's entries each get their own time, the same second again
  // after another between.
  struct Case {
    const char* name;
    time_t seconds;
    uint16_t date, time;
  } cases[] = {
      {"A", 1120737671, (25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | 5},
      {"B", 1120737671, (25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | 5},
      {"C", 1120737671 - 86400 + 2, (25 << 9) | (7 << 5) | 6, (12 << 11) | (1 << 5) | 6},
      {"D", 1120737671, (25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | 5},
  };
  for (const Case& c : cases) {
    write(std::string("c/T/") + c.name);
    struct timeval at[2] = {{c.seconds, 0}, {c.seconds, 0}};
    ASSERT_EQ(utimes(path(std::string("c/T/") + c.name).c_str(), at), 0);
  }
  ASSERT_TRUE(search.find_first("C:\\T\\*.*", 0));
  for (const Case& c : cases) {
    e = search.find_next();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->date, c.date) << c.name;
    EXPECT_EQ(e->time, c.time) << c.name;
  }
  EXPECT_EQ(search.find_next(), nullptr);
  unsetenv("TZ");
  tzset();
}

TEST_F(DosFiles, OpenCreatesAsWrittenAndRefusesWhatDosRefuses) {
  write("c/FILES/ro.txt", "keep");
  chmod(path("c/FILES/ro.txt").c_str(), 0444);
  FILE* f = dos::open_file("C:\\FILES\\Games\\New.Txt", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(exists("c/FILES/Games/New.Txt"));

  // On Linux fopen can open a directory for reading, so the refusal has to come from the layer.
  EXPECT_EQ(dos::open_file("C:\\FILES\\GAMES", "rb"), nullptr);  // a directory
  EXPECT_EQ(dos::open_file("C:\\", "rb"), nullptr);
  EXPECT_EQ(dos::open_file("C:\\NOSUCH\\X.TXT", "wb"), nullptr);

  // These must fail for root too, whom the host would let write to a file of mode 0444.
  EXPECT_EQ(dos::open_file("C:\\FILES\\RO.TXT", "wb"), nullptr);
  EXPECT_EQ(dos::open_file("C:\\FILES\\RO.TXT", "r+b"), nullptr);
  // "wb" empties a file as it opens it; the kept contents show that the refusal came first.
  EXPECT_EQ(read("c/FILES/ro.txt"), "keep");
  FILE* r = dos::open_file("C:\\FILES\\RO.TXT", "rb");
  ASSERT_NE(r, nullptr);
  fclose(r);
}

// A released listing is read afresh when next needed, whatever spelling
// the walk used; one kept shows the directory as it was read.
TEST_F(DosFiles, ReleasedListingIsReadAgain) {
  write("c/FILES/Games/old.zip");
  ASSERT_EQ(names("C:\\FILES\\GAMES\\*.*", 0), (std::vector<std::string>{"OLD.ZIP", "SPACE.ZIP"}));
  write("c/FILES/Games/added.zip");  // behind the program's back
  EXPECT_EQ(names("C:\\FILES\\GAMES\\*.*", 0), (std::vector<std::string>{"OLD.ZIP", "SPACE.ZIP"}));
  // Spelled in lower case and with a trailing backslash, unlike the search above, and it must
  // still reach the same listing.
  dos::release_directory_listing("c:\\files\\games\\");
  EXPECT_EQ(names("C:\\FILES\\GAMES\\*.*", 0),
            (std::vector<std::string>{"ADDED.ZIP", "OLD.ZIP", "SPACE.ZIP"}));
  dos::release_directory_listing("C:\\NOSUCH\\");  // nothing to release
  EXPECT_EQ(host("C:\\FILES\\GAMES\\ADDED.ZIP"), path("c/FILES/Games/added.zip"));
}

// A listing is kept after it is read, so opening for writing, renaming and deleting through the
// layer must each bring it up to date.
TEST_F(DosFiles, ListingsNeverHideWhatTheProgramChanged) {
  // Fill the listing of C:\FILES first, then change the directory.
  ASSERT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"README"}));
  EXPECT_EQ(host("C:\\FILES\\readme"), path("c/FILES/README"));

  FILE* f = dos::open_file("C:\\FILES\\made.txt", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // With a stale listing the name would count as missing and come back as written, MADE.TXT,
  // instead of the host's made.txt.
  EXPECT_EQ(host("C:\\FILES\\MADE.TXT"), path("c/FILES/made.txt"));
  EXPECT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"MADE.TXT", "README"}));

  ASSERT_TRUE(dos::rename_file("C:\\FILES\\MADE.TXT", "C:\\FILES\\Moved.txt"));
  EXPECT_TRUE(exists("c/FILES/Moved.txt"));
  EXPECT_EQ(host("C:\\FILES\\MOVED.TXT"), path("c/FILES/Moved.txt"));
  EXPECT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"MOVED.TXT", "README"}));

  ASSERT_TRUE(dos::delete_file("C:\\FILES\\moved.TXT"));
  EXPECT_FALSE(exists("c/FILES/Moved.txt"));
  EXPECT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"README"}));
  // Once deleted, the name follows the rule for missing files and comes back as it was asked for.
  EXPECT_EQ(host("C:\\FILES\\MOVED.TXT"), path("c/FILES/MOVED.TXT"));

  // Changes made through another drive's view of the same folder count too.
  fs::create_directory_symlink(path("c/FILES"), path("view"));
  start("C=c;E=view");
  // Fills the listing through C: before the file is made through E:. The two drives reach one
  // folder by different host paths, so comparing path text would not connect them.
  ASSERT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"README"}));
  f = dos::open_file("E:\\via.e", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(names("C:\\FILES\\*.*", 0), (std::vector<std::string>{"README", "VIA.E"}));
}

TEST_F(DosFiles, RenameStaysOnOneDriveAndReplacesNothing) {
  write("c/FILES/a.txt", "a");
  write("c/FILES/b.txt", "b");
  // Both drives are folders of one temporary tree, where the host's own rename would do; staying
  // on one drive is a rule of the layer.
  EXPECT_FALSE(dos::rename_file("C:\\FILES\\A.TXT", "D:\\A.TXT"));
  EXPECT_TRUE(exists("c/FILES/a.txt"));
  EXPECT_FALSE(exists("d/A.TXT"));
  // POSIX rename would silently replace the target, so an existing one has to be refused before
  // that.
  EXPECT_FALSE(dos::rename_file("C:\\FILES\\A.TXT", "C:\\FILES\\B.TXT"));
  EXPECT_EQ(read("c/FILES/b.txt"), "b");
  EXPECT_FALSE(dos::rename_file("C:\\FILES\\NOSUCH", "C:\\FILES\\C.TXT"));
  EXPECT_TRUE(dos::rename_file("C:\\FILES\\A.TXT", "C:\\FILES\\GAMES\\C.TXT"));  // another directory
  EXPECT_EQ(read("c/FILES/Games/C.TXT"), "a");
  // The working directory lies on no drive here, so a bare name is on none.
  EXPECT_FALSE(dos::rename_file("USRINFO.DAT", "C:\\U.DAT"));
  EXPECT_TRUE(dos::rename_file("USRINFO.DAT", "U.DAT"));
  EXPECT_TRUE(exists("work/U.DAT"));
}

TEST_F(DosFiles, BareNamesRenameOnTheWorkingDirectorysDrive) {
  write("st/pg/YAPPLBL.TMP", "new");
  write("st/lbl/YAPPLBL.SYS", "old");
  // The working directory st/pg now lies inside C:, so a bare name counts as a file on C: and can
  // be renamed to a full path there, but not to D:.
  start("C=st;D=other", "st/pg");
  EXPECT_TRUE(dos::rename_file("YAPPLBL.TMP", "C:\\PG\\YAPPLBL.NEW"));
  EXPECT_FALSE(dos::rename_file("YAPPLBL.NEW", "D:\\YAPPLBL.SYS"));
  // The old file is moved aside first, because rename_file would refuse the next step while
  // YAPPLBL.SYS exists.
  EXPECT_TRUE(dos::rename_file("C:\\LBL\\YAPPLBL.SYS", "C:\\LBL\\YAPPLBL.OLD"));
  EXPECT_TRUE(dos::rename_file("yapplbl.new", "\\LBL\\YAPPLBL.SYS"));
  EXPECT_EQ(read("st/lbl/YAPPLBL.SYS"), "new");
  EXPECT_EQ(read("st/lbl/YAPPLBL.OLD"), "old");
}

// The order leaves no moment without a YAPPLBL.SYS: the old contents first get a second name, then
// the new file takes over the first. YAPPLBL.OLD must still read "old" afterwards, so the
// replacement has to swap the name and not write into the file, which a link would share.
TEST_F(DosFiles, ReplaceWithoutAGap) {
  write("c/lbl/YAPPLBL.SYS", "old");
  write("c/lbl/YAPPLBL.TMP", "new");
  ASSERT_TRUE(dos::link_or_copy_file("C:\\LBL\\YAPPLBL.SYS", "C:\\LBL\\YAPPLBL.OLD"));
  EXPECT_FALSE(dos::link_or_copy_file("C:\\LBL\\YAPPLBL.TMP", "C:\\LBL\\YAPPLBL.OLD"));  // never replaces
  EXPECT_FALSE(dos::link_or_copy_file("C:\\LBL\\NOSUCH", "C:\\LBL\\X"));
  EXPECT_FALSE(dos::replace_file("C:\\LBL\\YAPPLBL.TMP", "D:\\YAPPLBL.SYS"));  // another drive
  EXPECT_FALSE(dos::replace_file("C:\\LBL\\YAPPLBL.TMP", "C:\\FILES"));        // a directory
  ASSERT_TRUE(dos::replace_file("C:\\LBL\\yapplbl.tmp", "C:\\LBL\\yapplbl.sys"));
  EXPECT_EQ(read("c/lbl/YAPPLBL.SYS"), "new");
  EXPECT_EQ(read("c/lbl/YAPPLBL.OLD"), "old");
  EXPECT_FALSE(exists("c/lbl/YAPPLBL.TMP"));
  // The lower-case target matched the existing YAPPLBL.SYS, so no second file under the other
  // spelling may appear.
  EXPECT_FALSE(exists("c/lbl/yapplbl.sys"));
  EXPECT_FALSE(dos::replace_file("C:\\LBL\\YAPPLBL.TMP", "C:\\LBL\\YAPPLBL.SYS"));

  FILE* f = dos::open_file("C:\\LBL\\OUT", "wb");
  ASSERT_NE(f, nullptr);
  fputs("x", f);
  EXPECT_TRUE(dos::flush_to_disk(f));
  fclose(f);
  EXPECT_EQ(read("c/lbl/OUT"), "x");
  // With C: on the host's root, the path below reaches /dev/full, a Linux device that opens
  // normally but fails writes as if the disk were full.
  start("C=/", "work", true);
  f = dos::open_file("C:\\dev\\full", "wb");
  ASSERT_NE(f, nullptr);
  // A short text just lands in the stream's buffer, so the failure first shows when it is flushed.
  fputs("lost", f);
  EXPECT_FALSE(dos::flush_to_disk(f));
  fclose(f);
}

TEST_F(DosFiles, DeleteOnlyWritableFiles) {
  write("c/FILES/ro.txt");
  chmod(path("c/FILES/ro.txt").c_str(), 0444);
  // On the host, deleting depends on the directory's permissions and not on the file's, so the
  // refusal of a read-only file is the layer's own.
  EXPECT_FALSE(dos::delete_file("C:\\FILES\\RO.TXT"));
  EXPECT_TRUE(exists("c/FILES/ro.txt"));
  EXPECT_FALSE(dos::delete_file("C:\\FILES\\GAMES"));
  EXPECT_TRUE(exists("c/FILES/Games"));
  EXPECT_FALSE(dos::delete_file("C:\\FILES\\NOSUCH"));
  EXPECT_FALSE(dos::delete_file("Q:\\X"));
  EXPECT_TRUE(dos::delete_file("usrinfo.dat"));
  EXPECT_FALSE(exists("work/USRINFO.DAT"));
}

TEST_F(DosFiles, LargeDirectoryIsReadOnceForAllItsLookups) {
  constexpr int kFiles = 10000;
  make_dir("c/BIG");
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "c/BIG/file%05d.txt", i);
    FILE* f = fopen(path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  // Every lookup needs the case-insensitive match; reading the directory
  // for each would take minutes.  The listing the first lookup reads is the
  // one every later lookup and the search find.
  uint8_t attributes;
  ASSERT_TRUE(dos::get_attributes("C:\\BIG\\FILE00000.TXT", &attributes));
  const std::shared_ptr<const dos::Listing> listing = dos::listing_cache().find(path("c/BIG"));
  ASSERT_NE(listing, nullptr);
  for (int i = 1; i < kFiles; ++i) {
    char dos_name[32];
    std::snprintf(dos_name, sizeof dos_name, "C:\\BIG\\FILE%05d.TXT", i);
    ASSERT_TRUE(dos::get_attributes(dos_name, &attributes)) << dos_name;
  }
  EXPECT_EQ(names("C:\\BIG\\FILE0999?.TXT", 0).size(), 10u);
  EXPECT_EQ(dos::listing_cache().find(path("c/BIG")), listing);
}

}  // namespace
