/*
 * Checks how cd_new_path joins the current directory and the typed text into a new path, which
 * comes back in upper case with a closing backslash. Each table row is one call, and a row without
 * a result expects a refusal.
 */
#include <gtest/gtest.h>

#include <string>

#include "module/commands.h"

namespace brimlo {
namespace {

TEST(cd_new_path, ParentStayAbsoluteRelative) {
  struct Case {
    const char* current;
    std::string typed;
    const char* new_path;  // nullptr: refused as too long
  } cases[] = {
      {"C:\\GAMES\\DOS\\", "..", "C:\\GAMES\\"},
      {"C:\\GAMES\\DOS\\", "..\\", "C:\\GAMES\\"},
      {"C:\\GAMES\\DOS\\", "..\\..\\NEWS", "C:\\GAMES\\..\\NEWS\\"},
      {"C:\\GAMES\\", "..\\NEWS", "C:\\NEWS\\"},
      {"C:\\GAMES\\", "..\\news\\", "C:\\NEWS\\"},
      {"C:\\GAMES\\", "...", "C:\\"},
      {"C:\\GAMES\\", "..X", "C:\\"},
      {"C:\\", "..", "C:\\"},
      {"C:\\", "..\\..", "C:\\..\\"},
      {"C:\\GAMES\\", "..\\..\\X", "C:\\..\\X\\"},
      {"C:\\GAMES\\", ".", "C:\\GAMES\\"},
      {"C:\\GAMES\\", "\\", "C:\\"},
      {"C:\\GAMES\\", "\\NEWS", "C:\\NEWS\\"},
      {"C:\\", "GAMES", "C:\\GAMES\\"},
      {"C:\\", "GAMES\\", "C:\\GAMES\\"},
      {"C:\\", "games", "C:\\GAMES\\"},
      {"C:\\", "GAMES\\DOS", "C:\\GAMES\\DOS\\"},
      {"C:\\", "D:\\X", "C:\\D:\\X\\"},  // CD never changes the drive
      {"D:\\A\\", "./b", "D:\\A\\./B\\"},
      {"C:\\", std::string(65, 'X'), "C:\\XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\\"},  // 69
      {"C:\\", std::string(66, 'X'), nullptr},  // 70 with the backslash
      {"C:\\", std::string(79, '.'), nullptr},  // over 78 typed
      {"C:\\", "..\\" + std::string(200, 'Y'), nullptr},
  };
  for (const auto& c : cases) {
    char new_path[kVirtualPathSize] = "";
    bool fits = cd_new_path(c.current, c.typed.c_str(), new_path);
    EXPECT_EQ(fits, c.new_path != nullptr) << c.current << " " << c.typed;
    // After a refusal the buffer is not compared, so its contents are left open.
    if (fits && c.new_path) {
      EXPECT_STREQ(new_path, c.new_path) << c.current << " " << c.typed;
    }
  }
}

}  // namespace
}  // namespace brimlo
