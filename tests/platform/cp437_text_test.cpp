/*
 * Exercises whole-string conversion: DOS bytes to UTF-8 for display, UTF-8 back to DOS bytes with
 * a reason when refused, and the cleaning of UTF-8 for printing.
 */
#include "platform/cp437_text.h"

#include <gtest/gtest.h>

namespace {

TEST(cp437_to_utf8, LineEndsGlyphsAndControls) {
  struct Case {
    const char* bytes;
    const char* shown;
  } cases[] = {
      {"\xC9\xCD\xBB", "╔═╗"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"a\rb", "a♪b"},          // a lone CR is a glyph, never a carriage return
      {"\x1B[2J", "←[2J"},      // no escape sequence reaches the terminal
      {"x\ty", "x\ty"},
      {"\x07", "•"},
      {"\x82t\xE9", "étΘ"},
      {"\xFF", "\u00A0"},
      {"\x7F", "⌂"},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_text::cp437_to_utf8(c.bytes), c.shown) << c.bytes;
  // The explicit length carries the zero byte in; from a plain literal the view would be empty.
  // The byte shows as a blank.
  EXPECT_EQ(cp437_text::cp437_to_utf8(std::string_view("\0", 1)), " ");
}

TEST(utf8_to_cp437, EveryUpperGlyphComesBack) {
  for (int b = 0x80; b < 0x100; ++b) {
    std::string out, reason;
    ASSERT_TRUE(cp437_text::utf8_to_cp437(cp437_text::cp437_glyph(static_cast<unsigned char>(b)), out, reason)) << b;
    EXPECT_EQ(out, std::string(1, static_cast<char>(b))) << b;
  }
}

TEST(utf8_to_cp437, RefusesWhatACommandLineCannotCarry) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"caf\xE9", "not UTF-8"},             // Latin-1, not UTF-8
      {"\xC0\xAF", "not UTF-8"},            // overlong slash
      {"\xED\xA0\x80", "not UTF-8"},        // surrogate
      {"\xE2\x82", "not UTF-8"},            // cut short
      {"a\x01" "b", "control character"},
      {"\x1B[A", "control character"},
      {"\xC2\x85", "control character"},    // C1 NEL
      {"5 €", "no code page 437 form"},
  };
  // Just a fragment of the reason is looked for, so the wording around it may change without
  // breaking the table.
  for (const auto& c : cases) {
    std::string out, reason;
    EXPECT_FALSE(cp437_text::utf8_to_cp437(c.text, out, reason)) << c.text;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.text << ": " << reason;
  }
}

TEST(printable_utf8, ReplacesWhatCannotBeShown) {
  // The literal is split after \x1B because the escape would otherwise take the b as another hex
  // digit.
  EXPECT_EQ(cp437_text::printable_utf8("a\x1B" "b\xFF" "é"), "a\uFFFDb\uFFFDé");
}

}  // namespace
