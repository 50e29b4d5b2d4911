/*
 * Checks how build_search_pattern completes a path to a DOS search pattern and splits off its
 * directory part. Rows of paths go through one parameterised test that compares pattern, prefix
 * and prefix length; a separate test covers input that is too long.
 */
#include "module/search_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/named_cases.h"

namespace {

struct Case {
  const char* name;
  const char* path;
  const char* pattern;
  const char* prefix;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SearchPatternCases : public testing::TestWithParam<Case> {};

TEST_P(SearchPatternCases, FillsInNameAndExtension) {
  const Case& c = GetParam();
  brimlo::SearchPattern out;
  ASSERT_TRUE(brimlo::build_search_pattern(c.path, out));
  EXPECT_STREQ(out.pattern, c.pattern);
  EXPECT_STREQ(out.prefix, c.prefix);
  // The length is a field of its own, so a right prefix could still carry a wrong count.
  EXPECT_EQ(out.prefix_length, std::string(c.prefix).size());
}

// A ".." cancels the component before it. When none is left, a rooted path drops the step, so
// D:\..\..\X gives D:\X.*, but a path without a backslash after the colon keeps it: in
// E:HOME\..\..\X the first step removes HOME and the second stays, giving E:..\X.*.
INSTANTIATE_TEST_SUITE_P(
    Paths, SearchPatternCases,
    testing::Values(
        Case{"DirectoryGetsStarDotStar", "D:\\FILES\\GAMES\\", "D:\\FILES\\GAMES\\*.*", "D:\\FILES\\GAMES\\"},
        Case{"PatternKept", "D:\\FILES\\*.ZIP", "D:\\FILES\\*.ZIP", "D:\\FILES\\"},
        Case{"NameGetsAnyExtension", "D:\\FILES\\README", "D:\\FILES\\README.*", "D:\\FILES\\"},
        Case{"ExtensionGetsAnyName", "D:\\FILES\\.ZIP", "D:\\FILES\\*.ZIP", "D:\\FILES\\"},
        Case{"TrailingDotKept", "D:\\FILES\\README.", "D:\\FILES\\README.", "D:\\FILES\\"},
        Case{"LastDotOfTheFinalComponent", "D:\\A.B\\C", "D:\\A.B\\C.*", "D:\\A.B\\"},
        Case{"DriveRoot", "D:\\", "D:\\*.*", "D:\\"},
        // Entry paths must be the paths the label file stores: the directory
        // is written with '\' only and without "." and "..".
        Case{"ParentStepApplied", "D:\\FILES\\GAMES\\..\\X.ZIP", "D:\\FILES\\X.ZIP", "D:\\FILES\\"},
        Case{"FinalParentIsADirectory", "D:\\FILES\\A\\..", "D:\\FILES\\*.*", "D:\\FILES\\"},
        Case{"DotsDropped", "D:\\FILES\\.\\GAMES\\.", "D:\\FILES\\GAMES\\*.*", "D:\\FILES\\GAMES\\"},
        Case{"ParentStepsStopAtTheRoot", "D:\\..\\..\\X", "D:\\X.*", "D:\\"},
        Case{"SlashesAndDoubledSeparators", "D:\\FILES/games//", "D:\\FILES\\games\\*.*", "D:\\FILES\\games\\"},
        Case{"RelativeKeepsItsLeadingParent", "E:HOME\\..\\..\\X", "E:..\\X.*", "E:..\\"}),
    CaseName());

TEST(SearchPattern, RefusesWhatDoesNotFit) {
  brimlo::SearchPattern out;
  std::string fits = "D:\\" + std::string(76, 'A') + "\\";  // 80 with "*.*"
  EXPECT_TRUE(brimlo::build_search_pattern(fits.c_str(), out));
  // Longer than kPatternSize by its directory alone, whatever that constant is; the next case has
  // a short directory and a final component that is too long.
  std::string directory = "D:\\" + std::string(brimlo::kPatternSize, 'A') + "\\";
  EXPECT_FALSE(brimlo::build_search_pattern(directory.c_str(), out));
  std::string name = "D:\\" + std::string(brimlo::kPatternSize, 'A');
  EXPECT_FALSE(brimlo::build_search_pattern(name.c_str(), out));
}

}  // namespace
