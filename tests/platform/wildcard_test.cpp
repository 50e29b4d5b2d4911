/*
 * Runs a table of pattern and file name pairs through wildcard_match, each row as its own named
 * test, and checks has_wildcards separately. The rows fix the DOS rules: a name and its extension
 * are matched as two parts, ASCII case is ignored, and a missing extension counts as an empty one.
 */
#include "platform/wildcard.h"

#include <gtest/gtest.h>

#include "tests/support/named_cases.h"

namespace {

struct Case {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* pattern;
  const char* file;
  bool match;
};

// The last dot divides the parts: "*.ZIP" takes A.B.ZIP, whose extension is ZIP, but not
// A.ZIP.TXT, whose extension is TXT. A pattern without a dot asks for an empty extension, which is
// why "*" takes README and refuses README.TXT, while "*.*" takes both. Extensions are not cut to
// three characters, so "*.TEX" refuses LONGFILENAME.TEXT.
constexpr Case kCases[] = {
    {"StarDotStar_README_Matches", "*.*", "README", true},
    {"StarDotStar_READMEDotTXT_Matches", "*.*", "README.TXT", true},
    {"StarDotStar_ADotBDotC_Matches", "*.*", "A.B.C", true},
    {"StarDotStar_DotPROFILE_Matches", "*.*", ".PROFILE", true},
    {"StarDotStar_Dot_Matches", "*.*", ".", true},
    {"StarDotStar_DotDot_Matches", "*.*", "..", true},
    {"READMEDotStar_README_Matches", "README.*", "README", true},
    {"READMEDotStar_READMEDotTXT_Matches", "README.*", "README.TXT", true},
    {"READMEDotStar_READMEXDotTXT_DoesNotMatch", "README.*", "READMEX.TXT", false},
    {"README_README_Matches", "README", "README", true},
    {"README_READMEDotTXT_DoesNotMatch", "README", "README.TXT", false},
    {"Star_README_Matches", "*", "README", true},
    {"Star_READMEDotTXT_DoesNotMatch", "*", "README.TXT", false},
    {"StarDotZIP_SPACEDotZIP_Matches", "*.ZIP", "SPACE.ZIP", true},
    {"StarDotZIP_spaceDotzip_Matches", "*.ZIP", "space.zip", true},
    {"StarDotzip_SPACEDotZIP_Matches", "*.zip", "SPACE.ZIP", true},
    {"StarDotZIP_SPACEDotZIPX_DoesNotMatch", "*.ZIP", "SPACE.ZIPX", false},
    {"StarDotZIP_ZIP_DoesNotMatch", "*.ZIP", "ZIP", false},
    {"StarDotZIP_ADotBDotZIP_Matches", "*.ZIP", "A.B.ZIP", true},
    {"StarDotZIP_ADotZIPDotTXT_DoesNotMatch", "*.ZIP", "A.ZIP.TXT", false},
    {"QueryDotTXT_ADotTXT_Matches", "?.TXT", "A.TXT", true},
    {"QueryDotTXT_ABDotTXT_DoesNotMatch", "?.TXT", "AB.TXT", false},
    {"QueryQueryDotTXT_ADotTXT_Matches", "??.TXT", "A.TXT", true},  // '?' matches nothing at the end of a part
    {"AQueryC_ABC_Matches", "A?C", "ABC", true},
    {"AQueryC_AC_DoesNotMatch", "A?C", "AC", false},       // but not in its middle
    {"READMEDotQuery_README_Matches", "README.?", "README", true},
    {"READMEDotQueryQuery_READMEDotTX_Matches", "README.??", "README.TX", true},
    {"READMEDotQueryQuery_READMEDotTXT_DoesNotMatch", "README.??", "README.TXT", false},
    {"AStarBDotTXT_AXYZDotTXT_Matches", "A*B.TXT", "AXYZ.TXT", true},  // what follows '*' in a part is ignored
    {"SStar_SPACE_Matches", "S*", "SPACE", true},
    {"SStar_SPACEDotZIP_DoesNotMatch", "S*", "SPACE.ZIP", false},
    {"SStarDotStar_SPACEDotZIP_Matches", "S*.*", "SPACE.ZIP", true},
    {"LONGFILENAMEDotTEXT_longfilenameDottext_Matches", "LONGFILENAME.TEXT", "longfilename.text", true},
    {"StarDotTEXT_LONGFILENAMEDotTEXT_Matches", "*.TEXT", "LONGFILENAME.TEXT", true},
    {"StarDotTEX_LONGFILENAMEDotTEXT_DoesNotMatch", "*.TEX", "LONGFILENAME.TEXT", false},
    {"LONGStarDotStar_LONGFILENAMEDotTEXT_Matches", "LONG*.*", "LONGFILENAME.TEXT", true},
    {"x82StarDotStar_x82Tx82DotTXT_Matches", "\x82*.*", "\x82T\x82.TXT", true},   // code page 437 bytes match themselves
    {"x82StarDotStar_x90TDotTXT_DoesNotMatch", "\x82*.*", "\x90T.TXT", false},        // and are not folded
};

// Named spelled out: a raw byte or a closing backslash would garble ctest's
// list.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WildcardCases : public testing::TestWithParam<Case> {};

TEST_P(WildcardCases, Match) {
  // The pattern comes first and the name second; swapped arguments would still compile, as both
  // are plain strings.
  EXPECT_EQ(dos::wildcard_match(GetParam().pattern, GetParam().file), GetParam().match);
}

// CaseName takes the test's suffix from the row's name field, so a failing row can be run alone by
// a filter and reordering the table renames nothing.
INSTANTIATE_TEST_SUITE_P(PatternAndName, WildcardCases, testing::ValuesIn(kCases), CaseName());

// Either sign is enough to make a pattern, wherever it stands; a dot alone is not.
TEST(wildcard_match, HasWildcards) {
  EXPECT_TRUE(dos::has_wildcards("*.ZIP"));
  EXPECT_TRUE(dos::has_wildcards("A?"));
  EXPECT_FALSE(dos::has_wildcards("README.TXT"));
}

}  // namespace
