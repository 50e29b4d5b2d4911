// The quoting of Win32 command lines, checked against the C runtime's rules
// for splitting them (backslashes count only before a quote): this is pure
// string code, so it runs in the native build.
#include "platform/win32/command_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppendArgument, QuotesOnlyWhatTheRuntimeWouldSplit) {
  struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"D:\\FILES\\SPACE.ZIP", "D:\\FILES\\SPACE.ZIP"},  // backslashes stand as they are
      {"/C", "/C"},
      {"", "\"\""},                                      // an empty argument still counts
      {"MY FILE.ZIP", "\"MY FILE.ZIP\""},
      {"A\tB", "\"A\tB\""},
      {"SAY \"HI\"", "\"SAY \\\"HI\\\"\""},               // quotes escaped
      {"A\\\"B", "\"A\\\\\\\"B\""},                       // a backslash before a quote doubled, plus one
      {"C:\\MY DIR\\", "\"C:\\MY DIR\\\\\""},             // trailing backslashes doubled before the closing quote
      {"C:\\MY DIR\\\\", "\"C:\\MY DIR\\\\\\\\\""},
  };
  for (const auto& c : cases) {
    std::string line;
    dos::append_argument(line, c.argument);
    EXPECT_EQ(line, c.quoted) << c.argument;
  }
}

TEST(AppendArgument, SeparatesArgumentsWithOneBlank) {
  std::string line;
  dos::append_argument(line, "C:\\PROGRAM FILES\\FV.EXE");
  dos::append_argument(line, "D:\\X.ZIP");
  dos::append_argument(line, "/C");
  EXPECT_EQ(line, "\"C:\\PROGRAM FILES\\FV.EXE\" D:\\X.ZIP /C");
}

}  // namespace
