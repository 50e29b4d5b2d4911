/*
 * Runs build_search_pattern over a table of DOS paths and checks the three results it fills in:
 * the pattern to search with, the directory prefix and the prefix length. A second test gives it
 * paths around the size limit, where the return value alone tells whether the pattern fits.
 */
#include "module/search_pattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SearchPattern, FillsInNameAndExtension) {
  struct Case {
    const char* path;
    const char* pattern;
    const char* prefix;
  } cases[] = {
      {"D:\\FILES\\GAMES\\", "D:\\FILES\\GAMES\\*.*", "D:\\FILES\\GAMES\\"},
      {"D:\\FILES\\*.ZIP", "D:\\FILES\\*.ZIP", "D:\\FILES\\"},
      {"D:\\FILES\\README", "D:\\FILES\\README.*", "D:\\FILES\\"},
      {"D:\\FILES\\.ZIP", "D:\\FILES\\*.ZIP", "D:\\FILES\\"},
      {"D:\\FILES\\README.", "D:\\FILES\\README.", "D:\\FILES\\"},
      {"D:\\A.B\\C", "D:\\A.B\\C.*", "D:\\A.B\\"},  // the last dot of the final component
      {"D:\\", "D:\\*.*", "D:\\"},
      // Entry paths must be the paths the label file stores: the directory
      // is written with '\' only and without "." and "..".
      {"D:\\FILES\\GAMES\\..\\X.ZIP", "D:\\FILES\\X.ZIP", "D:\\FILES\\"},
      {"D:\\FILES\\A\\..", "D:\\FILES\\*.*", "D:\\FILES\\"},
      {"D:\\FILES\\.\\GAMES\\.", "D:\\FILES\\GAMES\\*.*", "D:\\FILES\\GAMES\\"},
      {"D:\\..\\..\\X", "D:\\X.*", "D:\\"},
      {"D:\\FILES/games//", "D:\\FILES\\games\\*.*", "D:\\FILES\\games\\"},
      {"E:HOME\\..\\..\\X", "E:..\\X.*", "E:..\\"},
  };
  // ".." stops at the root of an absolute path, so "D:\..\..\X" gives "D:\X.*". Without a root a
  // surplus one stays: in "E:HOME\..\..\X" the first cancels HOME and the second remains, giving
  // "E:..\X.*".
  for (const Case& c : cases) {
    brimlo::SearchPattern out;
    ASSERT_TRUE(brimlo::build_search_pattern(c.path, out)) << c.path;
    EXPECT_STREQ(out.pattern, c.pattern) << c.path;
    EXPECT_STREQ(out.prefix, c.prefix) << c.path;
    EXPECT_EQ(out.prefix_length, std::string(c.prefix).size()) << c.path;
  }
}

TEST(SearchPattern, RefusesWhatDoesNotFit) {
  brimlo::SearchPattern out;
  std::string fits = "D:\\" + std::string(76, 'A') + "\\";  // 80 with "*.*"
  EXPECT_TRUE(brimlo::build_search_pattern(fits.c_str(), out));
  // The directory alone exceeds kPatternSize here; below, the final component does.
  std::string directory = "D:\\" + std::string(brimlo::kPatternSize, 'A') + "\\";
  EXPECT_FALSE(brimlo::build_search_pattern(directory.c_str(), out));
  std::string name = "D:\\" + std::string(brimlo::kPatternSize, 'A');
  EXPECT_FALSE(brimlo::build_search_pattern(name.c_str(), out));
}

}  // namespace
