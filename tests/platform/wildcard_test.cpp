/*
 * Pins down DOS-style wildcard matching with a table of pattern, name and expected answer, each
 * row becoming a separately named test. The rows treat a name as a base and an extension that are
 * matched apart, without regard to the case of ASCII letters. A last test covers the check for
 * whether a string holds a wildcard at all.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include "tests/support/named_cases.h"

namespace {

struct Case {
  const char* pattern;
  const char* name;
  bool match;
};

// The extension starts at the last dot: "A.B.ZIP" matches "*.ZIP", but "A.ZIP.TXT" does not. A
// name without a dot has an empty extension, so "README.*" and "README.?" accept "README", while
// "*" alone refuses "README.TXT".
constexpr Case kCases[] = {
    {"*.*", "README", true},
    {"*.*", "README.TXT", true},
    {"*.*", "A.B.C", true},
    {"*.*", ".PROFILE", true},
    {"*.*", ".", true},
    {"*.*", "..", true},
    {"README.*", "README", true},
    {"README.*", "README.TXT", true},
    {"README.*", "READMEX.TXT", false},
    {"README", "README", true},
    {"README", "README.TXT", false},
    {"*", "README", true},
    {"*", "README.TXT", false},
    {"*.ZIP", "SPACE.ZIP", true},
    {"*.ZIP", "space.zip", true},
    {"*.zip", "SPACE.ZIP", true},
    {"*.ZIP", "SPACE.ZIPX", false},
    {"*.ZIP", "ZIP", false},
    {"*.ZIP", "A.B.ZIP", true},
    {"*.ZIP", "A.ZIP.TXT", false},
    {"?.TXT", "A.TXT", true},
    {"?.TXT", "AB.TXT", false},
    {"??.TXT", "A.TXT", true},  // '?' matches nothing at the end of a part
    {"A?C", "ABC", true},
    {"A?C", "AC", false},       // but not in its middle
    {"README.?", "README", true},
    {"README.??", "README.TX", true},
    {"README.??", "README.TXT", false},
    {"A*B.TXT", "AXYZ.TXT", true},  // what follows '*' in a part is ignored
    {"S*", "SPACE", true},
    {"S*", "SPACE.ZIP", false},
    {"S*.*", "SPACE.ZIP", true},
    {"LONGFILENAME.TEXT", "longfilename.text", true},
    {"*.TEXT", "LONGFILENAME.TEXT", true},
    {"*.TEX", "LONGFILENAME.TEXT", false},
    {"LONG*.*", "LONGFILENAME.TEXT", true},
    {"\x82*.*", "\x82T\x82.TXT", true},   // code page 437 bytes match themselves
    {"\x82*.*", "\x90T.TXT", false},        // and are not folded
};

// Spelled out: a raw byte or a closing backslash would garble ctest's list.
void PrintTo(const Case& c, std::ostream* out) { *out << spelled_out(c.pattern) << " " << spelled_out(c.name); }

class WildcardCases : public testing::TestWithParam<Case> {};

TEST_P(WildcardCases, Match) {
  EXPECT_EQ(dos::wildcard_match(GetParam().pattern, GetParam().name), GetParam().match);
}

INSTANTIATE_TEST_SUITE_P(PatternAndName, WildcardCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& tested) {
                           // gtest needs unique names here. Letter case is kept, so the rows for
                           // "*.ZIP" and "*.zip" against "SPACE.ZIP" stay apart as
                           // StarDotZIP_SPACEDotZIP_Matches and StarDotzip_SPACEDotZIP_Matches.
                           const Case& c = tested.param;
                           return spelled_out(c.pattern) + "_" + spelled_out(c.name) +
                                  (c.match ? "_Matches" : "_DoesNotMatch");
                         });

TEST(wildcard_match, HasWildcards) {
  EXPECT_TRUE(dos::has_wildcards("*.ZIP"));
  EXPECT_TRUE(dos::has_wildcards("A?"));
  EXPECT_FALSE(dos::has_wildcards("README.TXT"));
}

}  // namespace
