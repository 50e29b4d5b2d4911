#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fold is the DOS one: a to z only.  The bytes next to the letter
// ranges and the code page 437 letters are where a locale-aware or
// off-by-one fold would differ.
static_assert(ascii::upper('a') == 'A' && ascii::upper('z') == 'Z');
static_assert(ascii::upper('`') == '`' && ascii::upper('{') == '{');
static_assert(ascii::upper('@') == '@' && ascii::upper('[') == '[');
static_assert(ascii::upper('Z') == 'Z' && ascii::upper('5') == '5');
static_assert(ascii::is_letter('A') && ascii::is_letter('z') && !ascii::is_letter('@') && !ascii::is_letter('`'));
static_assert(ascii::is_lower('a') && !ascii::is_lower('A') && !ascii::is_lower('{'));

TEST(Ascii, UpperChangesOnlyTheLettersAToZ) {
  for (int byte = 0; byte < 256; ++byte) {
    char c = static_cast<char>(byte);
    char expected = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte - 32) : c;
    EXPECT_EQ(ascii::upper(c), expected) << "byte " << byte;
  }
}

TEST(Ascii, UpperCaseOfAText) {
  // 0x84 and 0x8E are the code page 437 a and A umlaut: no DOS fold.
  EXPECT_EQ(ascii::upper_case("d:\\files\\Space.zip \x84"), "D:\\FILES\\SPACE.ZIP \x84");
  EXPECT_EQ(ascii::upper_case(""), "");
  char word[] = "n0call-1\x84";
  ascii::upper_in_place(word);
  EXPECT_STREQ(word, "N0CALL-1\x84");
}

TEST(Ascii, EqualIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"fv.com", "FV.COM", true},
      {"Fv.Exe", "fV.eXe", true},
      {"", "", true},
      {"FV", "FV.COM", false},        // a prefix is no match
      {"FV.COM", "FV", false},
      {"\x84", "\x8E", false},        // code page 437 letters keep their case
      {"@", "`", false},              // neighbours of the letter ranges
      {"[", "{", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
