/*
 * Two tables pin down the host's file name rules: what a name taken from a header is turned into,
 * and which names count as plain DOS names already.
 */
#include "host/area_paths.h"

#include <gtest/gtest.h>

namespace {

// An empty result means no usable name is left, as for a device name even with an extension.
// Otherwise path and blanks go before the cut to 8 and 3 characters.
TEST(plain_dos_name, HeaderNamesBecomePlainDosNames) {
  struct Case {
    const char* header;
    const char* dos;
  } cases[] = {
      {"space.zip", "SPACE.ZIP"},
      {"..\\..\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
      {"C:\\DOS\\COMMAND.COM", "COMMAND.COM"},
      {"/etc/passwd", "PASSWD"},
      {"D:evil.txt", "EVIL.TXT"},
      {"..", ""},
      {".profile", "PROFILE"},
      {"a very long name.html", "AVERYLON.HTM"},
      {"x*?<>|\".txt", "X.TXT"},
      {"CON", ""},
      {"com1.txt", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(host::plain_dos_name(c.header), c.dos) << c.header;
}

TEST(is_plain_dos_name, OnlyNamesThatStayAsTheyAre) {
  for (const char* name : {"SPACE.ZIP", "readme", "Com0.txt", "LPT10", "A-B_C.$$$", "CONFIG.SYS", "\x82T\x82.TXT"})
    EXPECT_TRUE(host::is_plain_dos_name(name)) << name;
  for (const char* name : {"", "CON", "nul.txt", "Clock$", "LPT9.DOC", "A;B", "A B", "NINECHARS", "A.LONG", "A.B.C",
                           ".HIDDEN", "A.", "..", "A\\B"})
    EXPECT_FALSE(host::is_plain_dos_name(name)) << name;
}

}  // namespace
