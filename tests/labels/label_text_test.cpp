/*
 * Pins down how a label is made from text and how a path is spelled in a record. The table drives
 * label_from_line over single lines, with Art choosing whether line-drawing bytes survive;
 * label_from_text is then checked for which line it picks.
 */
#include "labels/label_text.h"
#include "labels/record_path.h"

#include <gtest/gtest.h>

#include "tests/support/named_cases.h"

namespace {

using labels::Art;

// line is a std::string because one case holds a zero byte, which a plain C string would end at.
struct LineCase {
  const char* name;
  std::string line;
  Art art;
  const char* label;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LabelFromLine : public testing::TestWithParam<LineCase> {};

TEST_P(LabelFromLine, Cleans) {
  const LineCase& c = GetParam();
  EXPECT_EQ(labels::label_from_line(c.line, c.art), c.label);
}

// In the cut case the first 39 bytes end in the blank before X, so trimming leaves 38.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelFromLine,
    testing::Values(
        LineCase{"Trimmed", "   Space trader  ", Art::Kept, "Space trader"},
        LineCase{"InnerBlanksKeptForAPerson", "two  blanks", Art::Kept, "two  blanks"},
        LineCase{"ControlBytesLeftOutTabIsABlank", std::string("a\x01\x07" "b\tc\x7f\0d", 9), Art::Kept, "ab cd"},
        LineCase{"TerminalSequenceGoesWhole", "\x1b[1;33mYellow\x1b[0m text", Art::Kept, "Yellow text"},
        LineCase{"CutAt39ThenTrimmed", "123456789 123456789 123456789 12345678 X", Art::Kept,
                 "123456789 123456789 123456789 12345678"},
        LineCase{"ArtBecomesSingleBlanks", "\xdb\xdb\xb2 SPACE \xcd\xcd  TRADER \xb0\xfe", Art::Dropped, "SPACE TRADER"},
        LineCase{"ArtKeptWhenAPersonTypedIt", "\xc9\xcd OK", Art::Kept, "\xc9\xcd OK"},
        LineCase{"LettersOfTheUpperHalfStay", "Caf\x82 cr\x88me \xdb", Art::Dropped, "Caf\x82 cr\x88me"},
        LineCase{"NothingLeft", "\xdb\xdb \x01  ", Art::Dropped, ""}),
    CaseName());

TEST(LabelFromText, TakesTheFirstLineThatGivesALabel) {
  // The empty, blank and art-only lines each clean to nothing and are passed over.
  EXPECT_EQ(labels::label_from_text("\r\n  \r\n\xdb\xdb\xdb\r\n  First real line\r\nsecond\r\n", Art::Dropped),
            "First real line");
  EXPECT_EQ(labels::label_from_text("\n\nunix line ends\n", Art::Dropped), "unix line ends");
  EXPECT_EQ(labels::label_from_text("last line without an end", Art::Dropped), "last line without an end");
  // ^Z ends a DOS text file: what follows is no text.
  EXPECT_EQ(labels::label_from_text("\r\n\x1a hidden\r\n", Art::Dropped), "");
  EXPECT_EQ(labels::label_from_text("", Art::Dropped), "");
}

TEST(RecordPath, IsSpelledAsTheWalkRecordsIt) {
  EXPECT_EQ(labels::record_path("c:\\files\\.\\new\\..\\x.zip"), "C:\\FILES\\X.ZIP");
  EXPECT_EQ(labels::record_path("D:\\AREA\\\\GAMES"), "D:\\AREA\\GAMES");
  // Going up from the root stays at the root, so both ".." steps vanish.
  EXPECT_EQ(labels::record_path("D:\\..\\..\\TOP.TXT"), "D:\\TOP.TXT");
  EXPECT_EQ(labels::record_path("D:\\"), "D:\\");
}

}  // namespace
