/*
 * Checks how the DOS path a user types becomes a real path or is refused. map_for builds a station
 * with two areas and the privilege bits under test, and expect_cases runs a table of paths through
 * host::area_path and compares each result. The tests cover the ordinary user, the privileged one
 * and the spellings of the personal root.
 */
#include "host/area_map.h"

#include <gtest/gtest.h>

namespace {

// Drive 2 is C: because drives count from A: as 0. It completes a personal root without a letter:
// \USERS\ABC becomes C:\USERS\ABC.
host::AreaMap map_for(int sy_bits, const std::string& personal = "\\USERS\\ABC") {
  host::StationConfig config;
  config.areas = {"D:\\FILES\\", "E:\\PUB\\"};
  config.personal = personal;
  config.sy_bits = sy_bits;
  return host::make_area_map(config, 2);  // the module starts on C:
}

struct Case {
  const char* virtual_path;
  const char* real;  // nullptr: refused
};

void expect_cases(const host::AreaMap& map, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    std::string real, refusal;
    bool ok = host::area_path(map, c.virtual_path, real, refusal);
    // A refused path must leave a reason in refusal; what it left in real is printed on failure
    // but not judged.
    if (c.real) {
      EXPECT_TRUE(ok) << c.virtual_path << ": " << refusal;
      EXPECT_EQ(real, c.real) << c.virtual_path;
    } else {
      EXPECT_FALSE(ok) << c.virtual_path << " gave " << real;
      EXPECT_FALSE(refusal.empty());
    }
  }
}

TEST(area_path, UserStaysInsideTheAreas) {
  expect_cases(map_for(0), {
                               {"C:\\*.*", "D:\\FILES\\*.*"},
                               {"C:\\GAMES\\space.zip", "D:\\FILES\\GAMES\\space.zip"},
                               {"D:\\NEWS\\X.TXT", "E:\\PUB\\NEWS\\X.TXT"},
                               {"c:\\a.txt", "D:\\FILES\\a.txt"},
                               {"P:\\DOCS\\A", "C:\\USERS\\ABC\\DOCS\\A"},
                               {"C:\\GAMES\\..\\X.ZIP", "D:\\FILES\\GAMES\\..\\X.ZIP"},
                               {"C:\\.\\GAMES\\\\X", "D:\\FILES\\.\\GAMES\\\\X"},
                               {"C:\\..\\X", nullptr},
                               {"C:\\GAMES\\..\\..\\X", nullptr},
                               {"C:/../x", nullptr},
                               {"C:\\.\\..\\x", nullptr},
                               {"C:\\GAMES/../..", nullptr},
                               {"P:\\..\\ETC", nullptr},
                               {"E:\\X", nullptr},  // two areas only: C: and D:
                               {"A:\\X", nullptr},
                               {"Z:\\", nullptr},
                               {"\xC3:\\X", nullptr},
                               {"GAMES\\X", nullptr},
                               {"", nullptr},
                           });
}

TEST(area_path, PrivilegedPathsAreRealExceptP) {
  expect_cases(map_for(2), {
                               {"C:\\..\\..\\ETC", "C:\\..\\..\\ETC"},
                               {"Z:\\Y", "Z:\\Y"},
                               {"P:\\X", "C:\\USERS\\ABC\\X"},
                           });
  // Bit 4 alone gives no path rights.
  expect_cases(map_for(4), {{"Z:\\Y", nullptr}, {"C:\\", "D:\\FILES\\"}});
}

// The final backslash of the root is optional. E:HOME has a drive but no leading backslash and
// stays that way. With an empty root P: is refused.
TEST(area_path, PersonalRootAsTheModuleBuildsIt) {
  expect_cases(map_for(0, "E:\\HOME\\"), {{"P:\\X", "E:\\HOME\\X"}});
  expect_cases(map_for(0, "USERS"), {{"P:\\", "C:\\USERS\\"}});
  expect_cases(map_for(0, "E:HOME"), {{"P:\\", "E:HOME\\"}});
  expect_cases(map_for(0, ""), {{"P:\\X", nullptr}});
}

}  // namespace
