/*
 * Checks how cd_new_path turns the current directory and the text typed after CD into a new
 * virtual path, or refuses it. A table of rows feeds one parameterised test, which compares the
 * return value first and the path only when one was expected. Accepted paths end in a backslash,
 * and typed names are folded to upper case.
 */
#include <gtest/gtest.h>

#include <string>

#include "module/commands.h"
#include "tests/support/named_cases.h"

namespace brimlo {
namespace {

struct Case {
  const char* name;
  const char* current;
  std::string typed;
  const char* new_path;  // nullptr: refused as too long
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CdNewPath : public testing::TestWithParam<Case> {};

TEST_P(CdNewPath, ParentStayAbsoluteRelative) {
  const Case& c = GetParam();
  char new_path[kVirtualPathSize] = "";
  bool fits = cd_new_path(c.current, c.typed.c_str(), new_path);
  // A mismatch ends the test here, so a null new_path can't reach EXPECT_STREQ below.
  ASSERT_EQ(fits, c.new_path != nullptr);
  if (fits) {
    EXPECT_STREQ(new_path, c.new_path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CdNewPath,
    testing::Values(
        Case{"ParentOfASubdirectory", "C:\\GAMES\\DOS\\", "..", "C:\\GAMES\\"},
        Case{"ParentWithBackslash", "C:\\GAMES\\DOS\\", "..\\", "C:\\GAMES\\"},
        Case{"TwoParentsThenAName", "C:\\GAMES\\DOS\\", "..\\..\\NEWS", "C:\\GAMES\\..\\NEWS\\"},
        Case{"ParentThenASibling", "C:\\GAMES\\", "..\\NEWS", "C:\\NEWS\\"},
        Case{"SiblingUpperCased", "C:\\GAMES\\", "..\\news\\", "C:\\NEWS\\"},
        Case{"ThreeDotsGoToTheRoot", "C:\\GAMES\\", "...", "C:\\"},
        Case{"DotDotAndMoreGoToTheRoot", "C:\\GAMES\\", "..X", "C:\\"},
        Case{"ParentOfTheRootStays", "C:\\", "..", "C:\\"},
        Case{"TwoParentsOfTheRootKept", "C:\\", "..\\..", "C:\\..\\"},
        Case{"ClimbAboveTheRootKeptForConfinement", "C:\\GAMES\\", "..\\..\\X", "C:\\..\\X\\"},
        Case{"DotStays", "C:\\GAMES\\", ".", "C:\\GAMES\\"},
        Case{"BackslashIsTheRoot", "C:\\GAMES\\", "\\", "C:\\"},
        Case{"AbsolutePath", "C:\\GAMES\\", "\\NEWS", "C:\\NEWS\\"},
        Case{"RelativeName", "C:\\", "GAMES", "C:\\GAMES\\"},
        Case{"RelativeNameWithBackslash", "C:\\", "GAMES\\", "C:\\GAMES\\"},
        Case{"RelativeNameUpperCased", "C:\\", "games", "C:\\GAMES\\"},
        Case{"RelativeTwoPieces", "C:\\", "GAMES\\DOS", "C:\\GAMES\\DOS\\"},
        Case{"DriveLetterIsOnlyText", "C:\\", "D:\\X", "C:\\D:\\X\\"},  // CD never changes the drive
        Case{"SlashAndDotKeptAsTyped", "D:\\A\\", "./b", "D:\\A\\./B\\"},
        Case{"SixtyNineCharactersFit", "C:\\", std::string(65, 'X'), "C:\\XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\\"},  // 69
        Case{"SeventyCharactersRefused", "C:\\", std::string(66, 'X'), nullptr},  // 70 with the backslash
        Case{"OverSeventyEightTypedRefused", "C:\\", std::string(79, '.'), nullptr},  // over 78 typed
        Case{"LongArgumentRefused", "C:\\", "..\\" + std::string(200, 'Y'), nullptr}),
    CaseName());

}  // namespace
}  // namespace brimlo
