/*
 * Checks the rules that turn DOS names, paths, attribute bytes, timestamps and drive settings into
 * host terms and back, by calling functions on plain values without touching a disk. Where a rule
 * has many cases, a struct holds one case's inputs and expected results, a fixture class passes it
 * to a TEST_P body, and an instantiation supplies the table. A new case is then just one more row,
 * whose name must be unique within its table. Rules with few inputs, or with inputs that are
 * easily looped over, are tested directly.
 */
#include "platform/dos_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/named_cases.h"

namespace {

using dos::kAttrArchive;
using dos::kAttrDirectory;
using dos::kAttrHidden;
using dos::kAttrReadOnly;
using dos::kAttrSystem;

TEST(UnspellableName, EveryByteThatNoDosPathCanHold) {
  // The hex escape comes last because it would swallow any hex digit written after it.
  const std::string refused = "\\/:*?\"<>|\x7F";
  for (int byte = 1; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    // The range check uses the int, not c: where char is signed, bytes from 0x80 up are negative
    // in c and would wrongly count as below 0x20. Those high bytes are expected to be spellable.
    bool expected = byte < 0x20 || refused.find(c) != std::string::npos;
    // In the middle of an ordinary name, so a check of the first byte only fails.
    std::string name = std::string("AB") + c + "C.TXT";
    EXPECT_EQ(dos::unspellable_name(name), expected) << "byte " << byte;
  }
  // The length is given because a string built from the literal alone would end at the zero byte
  // and hold just "A".
  EXPECT_TRUE(dos::unspellable_name(std::string("A\0B", 3)));
  EXPECT_FALSE(dos::unspellable_name(""));
}

struct FoldCase {
  const char* name;
  std::vector<std::string_view> before;  // e.g. the current directory's pieces
  const char* path;
  std::vector<std::string_view> after;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failure prints the struct's raw bytes.
void PrintTo(const FoldCase& c, std::ostream* out) { *out << c.name; }

class FoldPathComponents : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldPathComponents, AppliesDotsAsDosDoes) {
  // Folding edits the list in place, so it works on a copy of the constant parameter. The list
  // going in plays the current directory, and the same list comes out as the result.
  std::vector<std::string_view> pieces = GetParam().before;
  dos::fold_path_components(GetParam().path, pieces);
  EXPECT_EQ(pieces, GetParam().after);
}

// In DotDotNeverAboveTheRoot the first two ".." find an empty list and change nothing, FILES is
// added, the next ".." removes it, the last again finds nothing, and A is left.
INSTANTIATE_TEST_SUITE_P(
    Paths, FoldPathComponents,
    testing::Values(
        FoldCase{"BothSeparators", {}, "\\FILES/GAMES\\SPACE.ZIP", {"FILES", "GAMES", "SPACE.ZIP"}},
        FoldCase{"EmptyAndDotPiecesDropped", {}, "\\\\FILES\\.\\\\GAMES\\", {"FILES", "GAMES"}},
        FoldCase{"DotDotTakesBackOne", {}, "\\FILES\\GAMES\\..\\NEWS", {"FILES", "NEWS"}},
        FoldCase{"DotDotNeverAboveTheRoot", {}, "\\..\\..\\FILES\\..\\..\\A", {"A"}},
        FoldCase{"RelativeToTheCurrentDirectory", {"FILES", "GAMES"}, "..\\NEWS", {"FILES", "NEWS"}},
        FoldCase{"RelativeClimbStopsAtTheRoot", {"FILES"}, "..\\..\\..", {}},
        FoldCase{"ThreeDotsIsAName", {}, "...\\A", {"...", "A"}},
        FoldCase{"EmptyPath", {"FILES"}, "", {"FILES"}}),
    CaseName());

struct AdmitCase {
  const char* name;
  uint8_t attributes;
  uint8_t search;
  bool admitted;
};
void PrintTo(const AdmitCase& c, std::ostream* out) { *out << c.name; }

class SearchAdmits : public testing::TestWithParam<AdmitCase> {};

TEST_P(SearchAdmits, HiddenSystemAndDirectoryOnlyWhenAskedFor) {
  EXPECT_EQ(dos::search_admits(GetParam().attributes, GetParam().search), GetParam().admitted);
}

// Hidden, system and directory bits on an entry must each also be in the search byte; read-only
// and archive never block. A search bit widens the result rather than filtering it, so a directory
// search still admits plain files.
INSTANTIATE_TEST_SUITE_P(
    Entries, SearchAdmits,
    testing::Values(
        AdmitCase{"PlainFileByAnySearch", kAttrArchive, 0, true},
        AdmitCase{"ReadOnlyFileByAnySearch", kAttrReadOnly | kAttrArchive, 0, true},
        AdmitCase{"FileByADirectorySearch", kAttrArchive, kAttrDirectory, true},
        AdmitCase{"DirectoryNotByAPlainSearch", kAttrDirectory, kAttrArchive, false},
        AdmitCase{"DirectoryByADirectorySearch", kAttrDirectory, kAttrDirectory, true},
        AdmitCase{"HiddenNotByADirectorySearch", kAttrHidden | kAttrArchive, kAttrDirectory, false},
        AdmitCase{"HiddenByAHiddenSearch", kAttrHidden | kAttrArchive, kAttrHidden, true},
        AdmitCase{"SystemNotByAHiddenSearch", kAttrSystem, kAttrHidden, false},
        AdmitCase{"HiddenDirectoryNeedsBothBits", kAttrHidden | kAttrDirectory, kAttrDirectory, false},
        AdmitCase{"HiddenDirectoryWithBothBits", kAttrHidden | kAttrDirectory, kAttrHidden | kAttrDirectory, true}),
    CaseName());

// Windows' own bits on an entry as a DOS program must see them: a folder
// with its read-only or archive mark is still exactly a directory to a
// search for directories (and to sorvik's walk).
TEST(DosAttributesOfHostBits, ADirectoryStaysADirectory) {
  // Both bits lie above the low eight, so they cannot appear in the uint8_t result.
  constexpr uint32_t kWindowsReparsePoint = 0x400, kWindowsNotIndexed = 0x2000;
  struct Case {
    uint32_t host;
    uint8_t dos;
  } cases[] = {
      {kAttrDirectory | kAttrReadOnly, kAttrDirectory},
      {kAttrDirectory | kAttrArchive, kAttrDirectory},
      {kAttrDirectory | kAttrReadOnly | kAttrArchive | kWindowsNotIndexed, kAttrDirectory},
      {kAttrDirectory | kAttrHidden | kAttrArchive, kAttrDirectory | kAttrHidden},
      {kAttrDirectory | kAttrSystem | kAttrHidden, kAttrDirectory | kAttrSystem | kAttrHidden},
      {kAttrDirectory | kWindowsReparsePoint, kAttrDirectory},
      {kAttrArchive | kAttrReadOnly, kAttrArchive | kAttrReadOnly},  // files keep every DOS bit
      {kAttrHidden | kWindowsNotIndexed, kAttrHidden},
  };
  for (const auto& c : cases) {
    // The variable may share the namespace's name: lookup of a name before "::" ignores variables,
    // so the dos:: calls below still resolve.
    uint8_t dos = dos::dos_attributes_of_host_bits(c.host);
    EXPECT_EQ(dos, c.dos) << std::hex << c.host;
    // What the walk and the listing ask of a directory.
    if (c.host & kAttrDirectory) {
      EXPECT_TRUE(dos & kAttrDirectory);
      // The expectation comes from the host bits: a search for directories alone must miss a
      // folder that is hidden or system, as in the row with directory, hidden and archive.
      EXPECT_EQ(dos::search_admits(dos, kAttrDirectory), !(c.host & (kAttrHidden | kAttrSystem))) << std::hex << c.host;
    }
  }
}

struct StampCase {
  const char* name;
  dos::LocalTime local;
  uint16_t date, time;
};
void PrintTo(const StampCase& c, std::ostream* out) { *out << c.name; }

// Inside this fixture's tests a bare DosStamp means the fixture, so the packed type has to be
// written dos::DosStamp.
class DosStamp : public testing::TestWithParam<StampCase> {};

TEST_P(DosStamp, PacksTheWordsAndClampsTheYears) {
  dos::DosStamp stamp = dos::dos_stamp(GetParam().local);
  EXPECT_EQ(stamp.date, GetParam().date);
  EXPECT_EQ(stamp.time, GetParam().time);
}

// The round trip starts from packed words because packing loses odd seconds: 11 is stored as 5 and
// comes back as 10.
TEST_P(DosStamp, UnpacksToWhatItPacks) {
  const dos::DosStamp stamp{GetParam().date, GetParam().time};
  const dos::DosStamp again = dos::dos_stamp(dos::local_time_of(stamp));
  EXPECT_EQ(again.date, stamp.date);
  EXPECT_EQ(again.time, stamp.time);
}

// The date word is years since 1980 shifted by 9, month by 5, then day, so 2005 gives 25.
// Out-of-range years replace the whole moment, not just the year: the last second of 1979 becomes
// midnight on 1 January 1980.
INSTANTIATE_TEST_SUITE_P(
    Moments, DosStamp,
    testing::Values(
        StampCase{"FirstMomentOf1980", {1980, 1, 1, 0, 0, 0}, (0 << 9) | (1 << 5) | 1, 0},
        StampCase{"OddSecondsRoundDown", {2005, 7, 7, 12, 1, 11}, (25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | 5},
        StampCase{"LastMomentOf2107", {2107, 12, 31, 23, 59, 59}, (127 << 9) | (12 << 5) | 31,
                  (23 << 11) | (59 << 5) | 29},
        StampCase{"Before1980IsItsFirstMoment", {1979, 12, 31, 23, 59, 59}, (0 << 9) | (1 << 5) | 1, 0},
        StampCase{"After2107IsItsLastMoment", {2108, 1, 1, 0, 0, 0}, (127 << 9) | (12 << 5) | 31,
                  (23 << 11) | (59 << 5) | 29}),
    CaseName());

TEST(LocalTimeOf, EveryFieldInTwoSecondSteps) {
  const dos::LocalTime t = dos::local_time_of({(25 << 9) | (7 << 5) | 7, (12 << 11) | (1 << 5) | 5});
  EXPECT_EQ(t.year, 2005);
  EXPECT_EQ(t.month, 7);
  EXPECT_EQ(t.day, 7);
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.minute, 1);
  EXPECT_EQ(t.second, 10);
  // Words no clock wrote stay as they are: day 0 of month 13, second 62.
  const dos::LocalTime odd = dos::local_time_of({(13 << 5) | 0, 31});
  // The month field has four bits, so 13 fits without spilling into the year, and the five-bit
  // seconds field tops out at 31, giving 62.
  EXPECT_EQ(odd.month, 13);
  EXPECT_EQ(odd.day, 0);
  EXPECT_EQ(odd.second, 62);
}

struct DriveEntryCase {
  const char* name;
  const char* entry;
  dos::DriveEntryProblem problem;
  char letter;
  const char* directory;
};
void PrintTo(const DriveEntryCase& c, std::ostream* out) { *out << c.name; }

class ReadDriveEntry : public testing::TestWithParam<DriveEntryCase> {};

TEST_P(ReadDriveEntry, LetterEqualsDirectory) {
  const DriveEntryCase& c = GetParam();
  char letter = 0;
  std::string_view directory;
  // An assertion that stops the test, so letter and directory are not compared after an unexpected
  // outcome.
  ASSERT_EQ(dos::read_drive_entry(c.entry, letter, directory), c.problem);
  // Rows that expect a problem carry placeholder values, and what the outputs hold then is not
  // checked.
  if (c.problem != dos::DriveEntryProblem::None) return;
  EXPECT_EQ(letter, c.letter);
  EXPECT_EQ(directory, c.directory);
}

using Problem = dos::DriveEntryProblem;
// The first equals sign divides the entry. "CD" is more than one character and gives
// NotLetterEquals, while "1" is a single character that is no letter and gives NoLetter.
INSTANTIATE_TEST_SUITE_P(
    Entries, ReadDriveEntry,
    testing::Values(DriveEntryCase{"Plain", "C=/srv/bbs", Problem::None, 'C', "/srv/bbs"},
                    DriveEntryCase{"LowerLetter", "d=files", Problem::None, 'D', "files"},
                    DriveEntryCase{"BlanksAroundBothSides", " c \t= /x ", Problem::None, 'C', "/x"},
                    DriveEntryCase{"LaterEqualsSignsBelongToTheDirectory", "E=/a=b", Problem::None, 'E', "/a=b"},
                    DriveEntryCase{"NoEqualsSign", "C/srv", Problem::NotLetterEquals, 0, ""},
                    DriveEntryCase{"TwoLetters", "CD=/x", Problem::NotLetterEquals, 0, ""},
                    DriveEntryCase{"NoLetter", "=/x", Problem::NotLetterEquals, 0, ""},
                    DriveEntryCase{"NoDirectory", "C= ", Problem::NoDirectory, 0, ""},
                    DriveEntryCase{"DigitForALetter", "1=/x", Problem::NoLetter, 0, ""}),
    CaseName());

TEST(DriveTableEntries, SplitAtSemicolonsTrimmedEmptyOnesLeftOut) {
  using Entries = std::vector<std::string_view>;
  // The semicolons cut this into four pieces, two of them empty and dropped. Blanks around the
  // inner equals sign survive here; read_drive_entry trims those.
  EXPECT_EQ(dos::drive_table_entries(" C=/a ;;\tD = b;"), (Entries{"C=/a", "D = b"}));
  EXPECT_EQ(dos::drive_table_entries(""), Entries{});
  EXPECT_EQ(dos::drive_table_entries(" ; "), Entries{});
}

}  // namespace
