#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include <string>

#include "tests/support/named_cases.h"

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

struct EqualCase {
  const char* name;
  const char* a;
  const char* b;
  bool equal;
};
void PrintTo(const EqualCase& c, std::ostream* out) { *out << c.name; }

class EqualIgnoringCase : public testing::TestWithParam<EqualCase> {};

TEST_P(EqualIgnoringCase, BothWays) {
  EXPECT_EQ(ascii::equal_ignoring_case(GetParam().a, GetParam().b), GetParam().equal);
  EXPECT_EQ(ascii::equal_ignoring_case(GetParam().b, GetParam().a), GetParam().equal);
  EXPECT_EQ(ascii::compare_ignoring_case(GetParam().a, GetParam().b) == 0, GetParam().equal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EqualIgnoringCase,
    testing::Values(EqualCase{"LowerAndUpper", "fv.com", "FV.COM", true},
                    EqualCase{"MixedCase", "Fv.Exe", "fV.eXe", true},
                    EqualCase{"BothEmpty", "", "", true},
                    EqualCase{"APrefixIsNoMatch", "FV", "FV.COM", false},
                    // 0x84 and 0x8E: the code page 437 a and A umlaut keep their case.
                    EqualCase{"Cp437LettersKeepTheirCase", "\x84", "\x8E", false},
                    EqualCase{"AtAndBacktick", "@", "`", false},
                    EqualCase{"BracketAndBrace", "[", "{", false}),
    CaseName());

TEST(Ascii, CompareIgnoringCaseOrdersUpperCasedBytesUnsigned) {
  EXPECT_LT(ascii::compare_ignoring_case("abc", "ABD"), 0);
  EXPECT_GT(ascii::compare_ignoring_case("b", "A"), 0);
  EXPECT_LT(ascii::compare_ignoring_case("AB", "abc"), 0);  // a prefix first
  // '_' (0x5F) lies between the upper and the lower case letters: folded,
  // "a" is "A" (0x41) and comes before it.
  EXPECT_LT(ascii::compare_ignoring_case("a", "_"), 0);
  EXPECT_GT(ascii::compare_ignoring_case("\x84", "z"), 0);  // unsigned bytes
}

TEST(Ascii, TrimTakesOnlyTheGivenBytesAtTheEnds) {
  EXPECT_EQ(ascii::trim(" \t a b \t "), "a b");
  EXPECT_EQ(ascii::trim(" \r\n"), "\r\n");  // blanks and tabs unless told
  EXPECT_EQ(ascii::trim(" \r\nx\r\n", " \t\r\n"), "x");
  EXPECT_EQ(ascii::trim("   "), "");
  EXPECT_EQ(ascii::trim(""), "");
}

TEST(Ascii, WordsLieBetweenTheSeparators) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(ascii::words("  C:\\ \tD:\\  "), (Words{"C:\\", "D:\\"}));
  EXPECT_EQ(ascii::words("a\vb"), (Words{"a\vb"}));  // blanks and tabs unless told
  EXPECT_EQ(ascii::words("a\vb\n", ascii::kWhiteSpace), (Words{"a", "b"}));
  EXPECT_EQ(ascii::words("A,B;;C", ",;"), (Words{"A", "B", "C"}));
  EXPECT_TRUE(ascii::words(" \t ").empty());
}

TEST(Ascii, StartsWithIgnoringCase) {
  EXPECT_TRUE(ascii::starts_with_ignoring_case("com1", "COM"));
  EXPECT_TRUE(ascii::starts_with_ignoring_case("LPT", "lpt"));
  EXPECT_TRUE(ascii::starts_with_ignoring_case("x", ""));
  EXPECT_FALSE(ascii::starts_with_ignoring_case("CO", "COM"));
  EXPECT_FALSE(ascii::starts_with_ignoring_case("\x84X", "\x8EX"));  // code page 437 letters keep their case
}

TEST(Ascii, UpperCopyTakesTheZeroAlong) {
  char out[8];
  std::memset(out, '#', sizeof out);
  ascii::upper_copy(out, "a\\b1");
  EXPECT_STREQ(out, "A\\B1");
  EXPECT_EQ(out[5], '#');
}

}  // namespace
