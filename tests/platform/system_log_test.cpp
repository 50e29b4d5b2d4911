#include "platform/system_log.h"

#include <gtest/gtest.h>

namespace {

TEST(system_log, FieldsAndLinesCarryNoRawQuoteControlOrHighByte) {
  struct Case {
    const char* name;
    std::string text, field, line;
  } cases[] = {
      {"plain", "CD GAMES", "CD GAMES", "CD GAMES"},
      {"quote and backslash", "A\"B\\C", "A\\\"B\\\\C", "A\"B\\C"},
      {"escape sequence", "\x1b[2J\x9b" "2J", "\\x1b[2J\\x9b2J", "\\x1b[2J\\x9b2J"},
      {"line end, delete, high half", std::string("a\r\nb\x7f\xff\0", 7), "a\\x0d\\x0ab\\x7f\\xff\\x00",
       "a\\x0d\\x0ab\\x7f\\xff\\x00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(system_log::escaped(c.text), c.field) << c.name;
    EXPECT_EQ(system_log::line_safe(c.text), c.line) << c.name;
    // A field once escaped passes the line's rule unchanged.
    EXPECT_EQ(system_log::line_safe(c.field), c.field) << c.name;
  }
}

}  // namespace
