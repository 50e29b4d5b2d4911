/*
 * Checks how USRINFO.DAT lines turn into a user's drive roots, personal directory and privilege
 * flags, and how the SY= number is read. Lines are fed one after another into the same
 * UserSettings, so a later line acts on what earlier ones left behind; the two flags are worked
 * out from the SY= bits only after the last line. One test goes the other way round, writing
 * settings text and reading it back at the length limits. The parameterized suites take their
 * cases from tables of named inputs.
 */
#include "module/user_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_cases.h"

namespace brimlo {
namespace {

// Drops the result of apply_settings_line, so a line that is passed over shows only as settings
// that did not change. derive_privileges must come last: before it, sy_bits may be set while
// privileged and dos_allowed do not yet follow from it.
UserSettings apply(const std::vector<std::string>& lines) {
  UserSettings settings;
  for (const auto& line : lines) apply_settings_line(settings, line.c_str());
  derive_privileges(settings);
  return settings;
}

TEST(apply_settings_line, DrivesAndPrivileges) {
  UserSettings s = apply({"US=D:\\FILES\\ E:\\PUB\\ F:\\X\\\n", "SY=6\n"});
  EXPECT_EQ(s.drive_count, 3);
  EXPECT_STREQ(s.drive_roots[0], "D:\\FILES\\");
  EXPECT_STREQ(s.drive_roots[1], "E:\\PUB\\");
  EXPECT_STREQ(s.drive_roots[2], "F:\\X\\");
  EXPECT_TRUE(s.privileged);
  EXPECT_TRUE(s.dos_allowed);
}

struct PrivilegeCase {
  const char* name;
  const char* line;
  bool privileged, dos_allowed;
};
// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const PrivilegeCase& c, std::ostream* out) { *out << c.name; }

class PrivilegeBits : public testing::TestWithParam<PrivilegeCase> {};

// Every case starts from fresh settings, so a line that is not taken must leave both flags false.
TEST_P(PrivilegeBits, FromTheSyLine) {
  UserSettings s = apply({GetParam().line});
  EXPECT_EQ(s.privileged, GetParam().privileged);
  EXPECT_EQ(s.dos_allowed, GetParam().dos_allowed);
}

// 65538 is 65536 + 2, so 16 bits keep 2 and only the privileged flag is set; -1 has every bit set
// and gives both. Blanks are accepted after the equals sign but not before the key.
INSTANTIATE_TEST_SUITE_P(
    Lines, PrivilegeBits,
    testing::Values(PrivilegeCase{"Bit2Privileged", "SY=2\n", true, false},
                    PrivilegeCase{"Bit4Dos", "SY=4\n", false, true},
                    PrivilegeCase{"MinusOneBoth", "SY=-1\n", true, true},
                    PrivilegeCase{"BlankAndPlusSign", "SY= +6\n", true, true},
                    PrivilegeCase{"Bit1Neither", "SY=1\n", false, false},
                    PrivilegeCase{"Above16BitsWraps", "SY=65538\n", true, false},
                    PrivilegeCase{"KeyComparedExactly", "sy=6\n", false, false},
                    PrivilegeCase{"LeadingBlankNoKey", " SY=6\n", false, false},
                    PrivilegeCase{"NotANumber", "SY=abc\n", false, false},
                    PrivilegeCase{"SignAlone", "SY=-\n", false, false}),
    CaseName());

TEST(apply_settings_line, NonNumberKeepsEarlierBits) {
  UserSettings s = apply({"SY=6\n", "SY=x\n"});
  EXPECT_EQ(s.sy_bits, 6);
}

TEST(apply_settings_line, DriveWords) {
  EXPECT_EQ(apply({"US=\n"}).drive_count, 0);
  // A US= line with only blanks still counts as a drive line: it takes the count from 1 back to 0.
  EXPECT_EQ(apply({"US=D:\\A\\\n", "US=   \n"}).drive_count, 0);

  UserSettings six = apply({"US=A\\ B\\ C\\ D\\ E\\ F\\\n"});
  // There are five slots; the sixth word, F\, is dropped and the first five are kept.
  EXPECT_EQ(six.drive_count, 5);
  EXPECT_STREQ(six.drive_roots[4], "E\\");

  // A shorter line overwrites only as many slots as it has words.
  UserSettings two = apply({"US=1\\ 2\\ 3\\ 4\\\n", "US=X\\\tY\\\n"});
  // Slots 2 and 3 still hold roots of the first line, so drive_count alone tells which slots are
  // valid.
  EXPECT_EQ(two.drive_count, 2);
  EXPECT_STREQ(two.drive_roots[0], "X\\");
  EXPECT_STREQ(two.drive_roots[1], "Y\\");
  EXPECT_STREQ(two.drive_roots[2], "3\\");
  EXPECT_STREQ(two.drive_roots[3], "4\\");
}

TEST(apply_settings_line, OverlongWordPassesTheLineOver) {
  std::string long_root(81, 'R');
  UserSettings us = apply({"US=A\\ B\\\n", "US=X\\ " + long_root + "\n"});
  EXPECT_EQ(us.drive_count, 2);
  EXPECT_STREQ(us.drive_roots[0], "A\\");

  // 69 characters is the longest directory taken; with 70 the earlier \HOME stays.
  std::string fits(69, 'P'), too_long(70, 'Q');
  EXPECT_EQ(std::string(apply({"PR=" + fits + "\n"}).personal_dir), fits);
  EXPECT_STREQ(apply({"PR=\\HOME\n", "PR=" + too_long + "\n"}).personal_dir, "\\HOME");
}

// The host's file at the limits it checks: every line fits one piece, and
// the reader takes back exactly what the writer was given.
TEST(settings_text, TheReaderTakesBackWhatTheWriterWroteAtTheLimits) {
  const std::string personal = "\\" + std::string(kPersonalDirLimit - 1, 'P');
  std::vector<std::string> roots;
  // "US=", four roots of 14 and one of 15 with a blank between each: 78.
  for (char letter = 'A'; roots.size() < kDriveRootCount; ++letter)
    roots.push_back("D:\\" + std::string(roots.size() + 1 < kDriveRootCount ? 10 : 11, letter) + "\\");
  // -32762 is -32768 + 6, so the sign bit is set together with bits 2 and 4, and the minus sign
  // has to survive both writing and reading.
  const std::string text = settings_text(personal, roots, -32762);

  UserSettings settings;
  size_t start = 0;
  // Stops at the last CR LF. Text after it would leave start short of text.size(), which the check
  // below the loop catches.
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const std::string line = text.substr(start, end - start);
    ASSERT_LE(line.size(), kSettingsLineLimit) << line;
    if (line.starts_with("US=")) {
      EXPECT_EQ(line.size(), kSettingsLineLimit);
    }
    // The CR is cut off with the line and a lone LF put back, the line end the other tests use
    // too.
    EXPECT_EQ(apply_settings_line(settings, (line + "\n").c_str()), SettingsLineProblem::None) << line;
  }
  EXPECT_EQ(start, text.size()) << "every line ends in CR LF";
  derive_privileges(settings);
  EXPECT_EQ(std::string(settings.personal_dir), personal);
  // An assertion that ends the test, since the loop below reads a slot for each root.
  ASSERT_EQ(settings.drive_count, static_cast<int16_t>(kDriveRootCount));
  for (size_t i = 0; i < roots.size(); ++i) EXPECT_EQ(std::string(settings.drive_roots[i]), roots[i]);
  EXPECT_EQ(settings.sy_bits, -32762);  // bits 2 and 4 of a negative word
  EXPECT_TRUE(settings.privileged);
  EXPECT_TRUE(settings.dos_allowed);
}

TEST(apply_settings_line, PersonalDirAndIgnoredLines) {
  // Only the first word after PR= is taken, with the blanks before it skipped. The other lines,
  // among them a key without an equals sign and an empty text, must leave the checked fields
  // alone.
  UserSettings s = apply({"PR=  \\USERS\\ABC  second\n", "WO=G4ABC\n", "XX=1\n", "PR\n", ""});
  EXPECT_STREQ(s.personal_dir, "\\USERS\\ABC");
  EXPECT_EQ(s.drive_count, 0);
  EXPECT_EQ(s.sy_bits, 0);
  // The last PR= wins; an empty one leaves the field.
  EXPECT_STREQ(apply({"PR=A\n", "PR=B\n", "PR=\n"}).personal_dir, "B");
}

struct DecimalCase {
  const char* name;
  const char* text;
  bool read;
  int16_t value;  // 99: left as it was
};
void PrintTo(const DecimalCase& c, std::ostream* out) { *out << c.name; }

class ReadDecimal16 : public testing::TestWithParam<DecimalCase> {};

TEST_P(ReadDecimal16, ReadsLikePercentDThenWrapsTo16Bits) {
  // No case reads 99 as its result, so finding it afterwards proves that a failed read did not
  // write to value.
  int16_t value = 99;
  EXPECT_EQ(read_decimal16(GetParam().text, &value), GetParam().read);
  EXPECT_EQ(value, GetParam().value);
}

// 32768 comes out as 32768 - 65536 = -32768. The two longest numbers exceed 64 bits, so the reader
// must wrap, not stop at a largest value: the run of nines is one less than a multiple of 2^16,
// which gives -1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDecimal16,
    testing::Values(DecimalCase{"Zero", "0", true, 0},
                    DecimalCase{"OneDigit", "7", true, 7},
                    DecimalCase{"BlanksAndMinus", "  -3", true, -3},
                    DecimalCase{"PlusThenOtherText", "+5x", true, 5},
                    DecimalCase{"DigitsThenLetters", "12abc", true, 12},
                    DecimalCase{"TwoToThe16WrapsToZero", "65536", true, 0},
                    DecimalCase{"TwoToThe16PlusOne", "65537", true, 1},
                    DecimalCase{"TwoToThe15IsNegative", "32768", true, -32768},
                    DecimalCase{"MinusTwoToThe16", "-65536", true, 0},
                    // 10^20 is a multiple of 2^16.
                    DecimalCase{"TenToThe20", "100000000000000000000", true, 0},
                    DecimalCase{"TwentyThreeNines", "99999999999999999999999", true, -1},
                    DecimalCase{"EmptyIsNotRead", "", false, 99},
                    DecimalCase{"LettersAreNotRead", "abc", false, 99},
                    DecimalCase{"SignAloneIsNotRead", "-", false, 99},
                    DecimalCase{"BlankAfterTheSign", "- 1", false, 99}),
    CaseName());

}  // namespace
}  // namespace brimlo
