/*
 * Exercises the byte-level helpers for DOS text: line feeds widened to CR LF on output, single
 * bytes classified on input, and printf-style formatting. Two of them deliver through a callback,
 * so small wrappers collect the pieces into a string that the tests can compare.
 */
#include "platform/text_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string with_dos_line_ends(std::string_view text) {
  std::string out;
  EXPECT_TRUE(dos::put_with_dos_line_ends(text, [&out](const char* run, size_t n) {
    out.append(run, n);
    return true;
  }));
  return out;
}

TEST(PutWithDosLineEnds, EveryLineFeedAndNothingElse) {
  EXPECT_EQ(with_dos_line_ends("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(with_dos_line_ends("\n\n"), "\r\n\r\n");
  EXPECT_EQ(with_dos_line_ends("a\r\nb"), "a\r\r\nb");  // a CR already there stays
  // The explicit length is needed because a plain literal would end at its leading NUL.
  EXPECT_EQ(with_dos_line_ends(std::string_view("\0\x82", 2)), std::string("\0\x82", 2));
  EXPECT_EQ(with_dos_line_ends(""), "");
}

TEST(PutWithDosLineEnds, StopsAtTheFirstRefusal) {
  int runs = 0;
  // The callback accepts the first run and refuses the second, so the count of 2 proves nothing
  // more is offered afterwards.
  EXPECT_FALSE(dos::put_with_dos_line_ends("a\nb\nc", [&runs](const char*, size_t) { return ++runs < 2; }));
  EXPECT_EQ(runs, 2);
}

TEST(TextByteIn, CrDroppedCtrlZEndsEveryOtherByteKept) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const dos::TextByte expected = b == '\r' ? dos::TextByte::Drop : b == 0x1A ? dos::TextByte::End : dos::TextByte::Keep;
    EXPECT_EQ(dos::text_byte_in(c), expected) << b;
  }
}

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  dos::format_text(format, args, [&out](const char* bytes, size_t n) {
    // Assigning keeps just the latest call, so the tests pass only if the whole text arrives in
    // one piece.
    out.assign(bytes, n);
    return true;
  });
  va_end(args);
  return out;
}

TEST(FormatText, ShortAndLongTextsAlike) {
  EXPECT_EQ(formatted("%s=%d", "x", 7), "x=7");
  const std::string long_text(5000, 'y');
  EXPECT_EQ(formatted("<%s>", long_text.c_str()), "<" + long_text + ">");
}

}  // namespace
