// LIST end to end: the directory behind the user's virtual path with sizes,
// dates and the labels of the label file.
#include <gtest/gtest.h>

#include "tests/module/area_station.h"
#include "tests/support/label_bytes.h"
#include "tests/support/named_cases.h"

namespace {

using area::AreaStation;
using label_bytes::record;
using station::crlf;

const char* kSettings = "US=D:\\FILES\\ E:\\PUB\\\nPR=C:\\USERS\\ABC\nSY=0\n";

// D:\FILES\ behind C:.  Records in another order than the listing, one of
// them with its path in lower case.
void lay_out(AreaStation& st, bool with_labels = true) {
  st.make_dir("d/FILES/GAMES");
  st.file("d/FILES/GAMES/DOOM.ZIP", 10000000, area::k2005_03_07);
  st.file("d/FILES/GAMES/QUAKE.ZIP", 7, area::k2005_03_07);
  // Larger than 2147483647: read as a signed 32-bit number this size would print as -1073741824.
  st.file("d/FILES/BIG.DAT", 3221225472ull, area::k2013_01_02);
  st.file("d/FILES/GAMES.TXT", 5, area::k1995_12_31);
  st.file("d/FILES/SPACE.ZIP", 1234, area::k2005_03_07);
  st.file("d/FILES/.hidden", 1, area::k2005_03_07);
  // Set last, because creating DOOM.ZIP and QUAKE.ZIP inside the directory changes its
  // modification time.
  st.set_mtime("d/FILES/GAMES", area::k2000_06_15);
  if (with_labels)
    st.labels(record("D:\\FILES\\SPACE.ZIP", "Space game", 0) + record("D:\\FILES\\GAMES", "Game collection", 0) +
              record("d:\\files\\big.dat", "big data, lower case", 0) +
              record("D:\\FILES\\GAMES\\DOOM.ZIP", "Doom", 0));
}

// A row starts with its line break instead of ending with one. Sizes and <DIR> are right-aligned
// to end at column 22, but a long size pushes the date along: the ten digits of BIG.DAT end at
// column 25. Dates are day/month/year. GAMES.TXT has no record, so its row ends in the blank after
// the date, and .hidden is left out.
const std::string kRootListing =
    "\nBIG.DAT        3221225472 02/01/13 big data, lower case"
    "\nGAMES            <DIR> 15/06/00 Game collection"
    "\nGAMES.TXT            5 31/12/95 "
    "\nSPACE.ZIP         1234 07/03/05 Space game";

TEST(List, ShowsEveryEntryWithSizeDateAndLabel) {
  AreaStation st(kSettings);
  lay_out(st);
  station::RunResult r = st.command({"list"});
  EXPECT_EQ(r.out, crlf(kRootListing + area::spaced_prompt("C:\\")));
  EXPECT_EQ(r.status, 1);
}

// Day, month and year alike: each in its own place, with its own separator.
TEST(List, DateWhosePartsAreAlike) {
  AreaStation st("US=D:\\FILES\\\n");
  st.file("d/FILES/SEVENS.TXT", 7, 1183809600);  // 2007-07-07 12:00 UTC
  st.labels(record("D:\\FILES\\SEVENS.TXT", "Sevens", 0));
  station::RunResult r = st.command({"LIST"});
  EXPECT_EQ(r.out, crlf("\nSEVENS.TXT           7 07/07/07 Sevens" + area::spaced_prompt("C:\\")));
}

TEST(List, PathWordIsAppliedForThisRunOnly) {
  const std::string games =
      "\nDOOM.ZIP       10000000 07/03/05 Doom"
      "\nQUAKE.ZIP            7 07/03/05 ";
  // A trailing backslash makes the word a directory to list; without it the last part is matched
  // against names, so GAMES finds both GAMES and GAMES.TXT. A pattern stays in its own directory:
  // *.ZIP does not reach DOOM.ZIP.
  struct Case {
    const char* word;
    std::string listing;
  } cases[] = {
      {"GAMES\\", games},
      {"games\\", games},  // entry paths in lower case still find their records
      {"\\GAMES\\", games},
      {"GAMES", "\nGAMES            <DIR> 15/06/00 Game collection\nGAMES.TXT            5 31/12/95 "},
      {"*.ZIP", "\nSPACE.ZIP         1234 07/03/05 Space game"},
      {"GAMES\\..", kRootListing},
      {"GAMES\\..\\SPACE.ZIP", "\nSPACE.ZIP         1234 07/03/05 Space game"},
      {"NOSUCH\\", "No files\n"},
      {"..", ""},  // refused: the prompt alone
  };
  AreaStation st(kSettings);
  lay_out(st);
  for (const Case& c : cases) {
    station::RunResult r = st.command({"LIST", c.word, "ignored"});
    EXPECT_EQ(r.out, crlf(c.listing + area::spaced_prompt("C:\\"))) << c.word;
    EXPECT_EQ(r.status, 1) << c.word;
  }
}

TEST(List, OtherDrivesAndThePersonalDrive) {
  AreaStation st(kSettings, "D:\\");
  st.file("e/PUB/README.TXT", 12, area::k2005_03_07);
  st.make_dir("c/USERS/ABC/DOCS");
  st.set_mtime("c/USERS/ABC/DOCS", area::k1995_12_31);
  // Both records use real paths, although the user sees these entries as P:\DOCS and
  // D:\README.TXT.
  st.labels(record("C:\\USERS\\ABC\\DOCS", "my documents", 0) + record("E:\\PUB\\README.TXT", "read me", 0));
  station::RunResult r = st.command({"LIST"});
  EXPECT_EQ(r.out, crlf("\nREADME.TXT          12 07/03/05 read me" + area::spaced_prompt("D:\\")));
  r = st.command({"LIST", "P:\\"});
  EXPECT_EQ(r.out, crlf("\nDOCS             <DIR> 31/12/95 my documents" + area::spaced_prompt("D:\\")));
}

struct NoFilesCase {
  const char* name;
  const char* settings;
  bool label_file;
  const char* word;
};
void PrintTo(const NoFilesCase& c, std::ostream* out) { *out << c.name; }

class ListNoFiles : public testing::TestWithParam<NoFilesCase> {};

TEST_P(ListNoFiles, SaysSo) {
  const NoFilesCase& c = GetParam();
  AreaStation st(c.settings);
  lay_out(st, c.label_file);
  st.make_dir("d/FILES/EMPTY");
  st.make_dir("d/FILES/GAMES/EMPTY");
  // Bait for the case without a root: if LIST fell back to the PG directory, this name would
  // appear in place of "No files".
  st.file("pg/PGFILE.TXT", 1, area::k2005_03_07);
  if (!c.label_file) st.remove("pg/YAPPLBL.SYS");
  std::vector<std::string> words = {"LIST"};
  if (c.word) words.push_back(c.word);
  station::RunResult r = st.command(words);
  EXPECT_EQ(r.out, crlf("No files\n" + area::spaced_prompt("C:\\")));
  EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ListNoFiles,
    testing::Values(NoFilesCase{"NoLabelFileFullDirectory", kSettings, false, nullptr},
                    NoFilesCase{"EmptyDirectory", kSettings, true, "EMPTY\\"},
                    NoFilesCase{"ADirectoryHoldingOnlyItsDotEntries", kSettings, true, "GAMES\\EMPTY\\"},
                    // C: has no root: nothing outside the areas, never the working directory
                    NoFilesCase{"VirtualDriveWithoutARoot", "PR=C:\\USERS\\ABC\n", true, nullptr}),
    CaseName());

TEST(List, PrivilegedUserListsRealPaths) {
  AreaStation st("US=D:\\FILES\\\nSY=2\n", "D:\\FILES\\");
  lay_out(st);
  station::RunResult r = st.command({"LIST", "*.ZIP"});
  EXPECT_EQ(r.out, crlf("\nSPACE.ZIP         1234 07/03/05 Space game" + area::spaced_prompt("D:\\FILES\\")));
}

TEST(List, LabelFileThatCannotBeRead) {
  AreaStation st(kSettings);
  lay_out(st, false);
  // A directory does not open as a file: nothing is listed.
  st.make_dir("pg/YAPPLBL.SYS");
  station::RunResult r = st.command({"LIST", "*.ZIP"});
  EXPECT_EQ(r.out, crlf("No files\n" + area::spaced_prompt("C:\\")));
  EXPECT_EQ(r.status, 1);
  // Opens, but every read fails (offset 0 of a process's memory is never
  // mapped): the lookup ends with the error indicator set.
  st.remove("pg/YAPPLBL.SYS");
  area::link_unreadable_label_file(st);
  r = st.command({"LIST", "*.ZIP"});
  // The row is already out, with an empty label, when the error is reported; the message then
  // takes the place of the prompt and the status is 0, unlike the label file that does not open.
  EXPECT_EQ(r.out, crlf("\nSPACE.ZIP         1234 07/03/05 \nError reading YAPPLBL.SYS\n"));
  EXPECT_EQ(r.status, 0);
}

}  // namespace
