/*
 * Checks how host::split_directive parts a reply of the module into the text to show and the one
 * directive at its end, with a table of replies and the expected kind, argument and shown text.
 */
#include "host/directives.h"

#include <gtest/gtest.h>

namespace {

using host::DirectiveKind;

TEST(split_directive, LastNonEmptyLineIsTheDirective) {
  struct Case {
    const char* reply;
    DirectiveKind kind;
    const char* argument;
    const char* shown;
  } cases[] = {
      {"W C:\\*.*\r\n", DirectiveKind::List, "C:\\*.*", ""},
      {"Hello\r\nType ? or H\r\nYD C:\\GAMES\\space.zip\r\n", DirectiveKind::Download, "C:\\GAMES\\space.zip",
       "Hello\r\nType ? or H\r\n"},
      {"YU P:\\notes.txt\r\n", DirectiveKind::Upload, "P:\\notes.txt", ""},
      {"V C:\\README.TXT\r\n", DirectiveKind::Type, "C:\\README.TXT", ""},
      {"I\r\n\r\n", DirectiveKind::Info, "", ""},
      {"SYS\r\n", DirectiveKind::Operator, "", ""},
      {"", DirectiveKind::None, "", ""},
      {"\r\n\r\n", DirectiveKind::None, "", ""},
      {"W\r\n", DirectiveKind::Unknown, "", ""},
      {"I now\r\n", DirectiveKind::Unknown, "", ""},
      {"text\r\nZAP C:\\\r\n", DirectiveKind::Unknown, "", "text\r\n"},
      {"YD C:\\x", DirectiveKind::Download, "C:\\x", ""},
  };
  for (const auto& c : cases) {
    auto split = host::split_directive(c.reply);
    EXPECT_EQ(split.directive.kind, c.kind) << c.reply;
    EXPECT_EQ(split.directive.argument, c.argument) << c.reply;
    EXPECT_EQ(split.shown, c.shown) << c.reply;
  }
}

}  // namespace
