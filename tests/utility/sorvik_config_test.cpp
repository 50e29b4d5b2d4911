/*
 * Feeds small INI texts to sorvik::read_config and checks the status and the three values it fills
 * in. Each test gets its own temporary folder as drive C:, where read() stores the raw bytes
 * before having them parsed through the DOS path. One table holds accepted texts with their
 * expected values, another holds texts that must give BadContent, and both run as parameterized
 * suites on the same fixture. Counted lines supply, in order, the label directory, the directory
 * list and the default label.
 */
#include "utility/sorvik_config.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tests/support/named_cases.h"

namespace {

namespace fs = std::filesystem;

// SORVIK.INI lies on drive C:, a temporary folder.
class ConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string base = (fs::temp_directory_path() / "sorvik_config.XXXXXX").string();
    // mkdtemp replaces the X's inside base itself, so folder_ can take the name only after this
    // call.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    folder_ = base;
    setenv("DOS_DRIVES", ("C=" + folder_).c_str(), 1);
    // Must follow setenv, so that the drives are set up with this test's folder and not an earlier
    // one.
    dos::init_platform();
  }
  void TearDown() override { fs::remove_all(folder_); }

  sorvik::ConfigStatus read(const std::string& bytes, sorvik::SorvikConfig& config) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before read_config opens the file. Binary mode keeps CR and Ctrl-Z as given.
    std::ofstream(folder_ + "/SORVIK.INI", std::ios::binary) << bytes;
    return sorvik::read_config("C:\\SORVIK.INI", config);
  }

  std::string folder_;
};

// An INI text, followed by the values expected from it.
struct ConfigCase {
  const char* name;
  std::string ini;
  std::string label_directory;
  std::vector<std::string> directories;
  std::string default_label;
};

// One character over the label's limit of 39. With two leading blanks in front, 37 of these
// characters remain, since 2 + 37 = 39.
const std::string k40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";

// Expected directories end in exactly one backslash, added where the text has none. In the
// 199-character case, '#' and 198 p's fill the first piece, so 250 - 198 = 52 are left as the
// label directory.
const ConfigCase kCases[] = {
    {"DOSLineEnds", "c:\\pg\r\nc:\\files\\ d:\\pub\r\nNo description\r\n", "C:\\PG\\",
     {"C:\\FILES\\", "D:\\PUB\\"}, "No description"},
    {"CommentsAroundTheValuesFourthLineUnread",
     "# label directory\nd:\\lbl\n#\n#dirs\nd:\\a\n# label\nnew file\n# after\nfourth line\n",
     "D:\\LBL\\", {"D:\\A\\"}, "new file"},
    {"EmptyLinesCount", "\n\n\n", "\\", {}, " "},
    {"BlankFirstLineIsTheRoot", " \t \nx\ny\n", "\\", {"X\\"}, "y"},
    {"FirstWordOnlyBlanksAndTabsSkipped", " \t c:\\lbl\\  more words\nx\ny\n", "C:\\LBL\\",
     {"X\\"}, "y"},
    {"WordEndsAtATab", "c:\\lbl\tmore\nx\ny\n", "C:\\LBL\\", {"X\\"}, "y"},
    {"SeparatorsCommaSemicolonBlankNotTab", "x\na,b;c  ,; d\\\te;;\\f\\\ny\n", "X\\",
     {"A\\", "B\\", "C\\", "D\\\tE\\", "\\F\\"}, "y"},
    {"NoLimitOfNineEntries", "x\na b c d e f g h i j k\ny\n", "X\\",
     {"A\\", "B\\", "C\\", "D\\", "E\\", "F\\", "G\\", "H\\", "I\\", "J\\", "K\\"}, "y"},
    {"OnlyAToZAreUpperCased", "c:\\d\x84ta\nc:\\\x84z,\xe1\ny\n", "C:\\D\x84TA\\",
     {"C:\\\x84Z\\", "\xe1\\"}, "y"},
    {"DefaultLabelCutAt39LeadingBlanksKept", "x\ny\n  " + k40 + "\n", "X\\", {"Y\\"},
     "  " + k40.substr(0, 37)},
    {"DefaultLabelKeepsCaseAndTrailingBlanks", "x\ny\n MiXed  \n", "X\\", {"Y\\"},
     " MiXed  "},
    {"LastLineWithoutALineEnd", "x\ny\nlast", "X\\", {"Y\\"}, "last"},
    // A line longer than 199 characters is read in pieces; the piece behind
    // a long comment's first 199 characters counts as a line.
    {"PiecesOf199Characters", "#" + std::string(250, 'p') + "\ny\nz\n",
     std::string(52, 'P') + "\\", {"Y\\"}, "z"},
    {"LabelDirectoryOf80CharactersFits", std::string(79, 'l') + "\nx\ny\n",
     std::string(79, 'L') + "\\", {"X\\"}, "y"},
    {"CtrlZEndsTheFileCarriageReturnsDropped", "x\r\n\r\ny\x1a\nignored\n", "X\\", {},
     "y"},
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class ConfigValues : public ConfigFile, public testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigValues, ValueRules) {
  const ConfigCase& c = GetParam();
  sorvik::SorvikConfig config;
  // A wrong status ends the test here, so values are compared only after a successful read.
  ASSERT_EQ(read(c.ini, config), sorvik::ConfigStatus::Ok);
  EXPECT_EQ(config.label_directory, c.label_directory);
  EXPECT_EQ(config.directories, c.directories);
  EXPECT_EQ(config.default_label, c.default_label);
}

INSTANTIATE_TEST_SUITE_P(Files, ConfigValues, testing::ValuesIn(kCases),
                         CaseName());

struct BadCase {
  const char* name;
  std::string ini;
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadConfig : public ConfigFile, public testing::WithParamInterface<BadCase> {};

TEST_P(BadConfig, BadContent) {
  sorvik::SorvikConfig config;
  EXPECT_EQ(read(GetParam().ini, config), sorvik::ConfigStatus::BadContent);
}

// Fewer than three counted lines are refused, and Ctrl-Z hides what follows it. The 80-character
// limit includes the backslash: 80 letters plus the added one make 81.
INSTANTIATE_TEST_SUITE_P(
    Files, BadConfig,
    testing::Values(BadCase{"TwoCountedLines", "# a\nx\n\n# b\n"},
                    BadCase{"NothingButComments", "#1\n#2\n#3\n"},
                    BadCase{"EmptyFile", ""},
                    BadCase{"CtrlZBeforeTheThirdLine", "x\ny\n\x1az\n"},
                    BadCase{"LabelDirectoryOver80Characters", std::string(80, 'l') + "\nx\ny\n"},
                    BadCase{"LabelDirectoryOver80WithItsBackslash", std::string(81, 'l') + "\\\nx\ny\n"}),
    CaseName());

TEST_F(ConfigFile, PieceBoundaryCountsAsLine) {
  // 199 characters then a line end: the piece and the empty rest are two
  // lines, so the rest gives the single-blank label and "z" is never read.
  sorvik::SorvikConfig config;
  ASSERT_EQ(read("x\n" + std::string(199, 'd') + "\nz\n", config), sorvik::ConfigStatus::Ok);
  // The entry is 200 characters long with its backslash, so the label directory's limit of 80 does
  // not apply to this list.
  EXPECT_EQ(config.directories, std::vector<std::string>{std::string(199, 'D') + "\\"});
  EXPECT_EQ(std::string(config.default_label), " ");
}

// Calls read_config directly because read() would create the file; the folder exists but is empty.
TEST_F(ConfigFile, MissingFile) {
  sorvik::SorvikConfig config;
  EXPECT_EQ(sorvik::read_config("C:\\SORVIK.INI", config), sorvik::ConfigStatus::CannotOpen);
}

}  // namespace
