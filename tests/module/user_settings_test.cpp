#include "module/user_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brimlo {
namespace {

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

TEST(apply_settings_line, PrivilegeBits) {
  struct Case {
    const char* line;
    bool privileged, dos_allowed;
  } cases[] = {
      {"SY=2\n", true, false}, {"SY=4\n", false, true},  {"SY=-1\n", true, true},
      {"SY= +6\n", true, true}, {"SY=1\n", false, false}, {"SY=65538\n", true, false},
      {"sy=6\n", false, false},  // keys are compared exactly
      {" SY=6\n", false, false}, {"SY=abc\n", false, false}, {"SY=-\n", false, false},
  };
  for (const auto& c : cases) {
    UserSettings s = apply({c.line});
    EXPECT_EQ(s.privileged, c.privileged) << c.line;
    EXPECT_EQ(s.dos_allowed, c.dos_allowed) << c.line;
  }
}

TEST(apply_settings_line, NonNumberKeepsEarlierBits) {
  UserSettings s = apply({"SY=6\n", "SY=x\n"});
  EXPECT_EQ(s.sy_bits, 6);
}

TEST(apply_settings_line, DriveWords) {
  EXPECT_EQ(apply({"US=\n"}).drive_count, 0);
  EXPECT_EQ(apply({"US=D:\\A\\\n", "US=   \n"}).drive_count, 0);

  UserSettings six = apply({"US=A\\ B\\ C\\ D\\ E\\ F\\\n"});
  EXPECT_EQ(six.drive_count, 5);
  EXPECT_STREQ(six.drive_roots[4], "E\\");

  // A shorter line overwrites only as many slots as it has words.
  UserSettings two = apply({"US=1\\ 2\\ 3\\ 4\\\n", "US=X\\\tY\\\n"});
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

  std::string fits(69, 'P'), too_long(70, 'Q');
  EXPECT_EQ(std::string(apply({"PR=" + fits + "\n"}).personal_dir), fits);
  EXPECT_STREQ(apply({"PR=\\HOME\n", "PR=" + too_long + "\n"}).personal_dir, "\\HOME");
}

TEST(apply_settings_line, PersonalDirAndIgnoredLines) {
  UserSettings s = apply({"PR=  \\USERS\\ABC  second\n", "WO=G4ABC\n", "XX=1\n", "PR\n", ""});
  EXPECT_STREQ(s.personal_dir, "\\USERS\\ABC");
  EXPECT_EQ(s.drive_count, 0);
  EXPECT_EQ(s.sy_bits, 0);
  // The last PR= wins; an empty one leaves the field.
  EXPECT_STREQ(apply({"PR=A\n", "PR=B\n", "PR=\n"}).personal_dir, "B");
}

TEST(read_decimal16, ReadsLikePercentDThenWrapsTo16Bits) {
  struct Case {
    const char* text;
    bool read;
    int16_t value;
  } cases[] = {
      {"0", true, 0},         {"7", true, 7},           {"  -3", true, -3},
      {"+5x", true, 5},       {"12abc", true, 12},      {"65536", true, 0},
      {"65537", true, 1},     {"32768", true, -32768},  {"-65536", true, 0},
      {"100000000000000000000", true, 0},  // 10^20 is a multiple of 2^16
      {"99999999999999999999999", true, -1},
      {"", false, 99},        {"abc", false, 99},       {"-", false, 99},
      {"- 1", false, 99},
  };
  for (const auto& c : cases) {
    int16_t value = 99;
    EXPECT_EQ(read_decimal16(c.text, &value), c.read) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

}  // namespace
}  // namespace brimlo
