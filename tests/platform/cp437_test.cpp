/*
 * Checks the conversions between code page 437 bytes, Unicode code points and UTF-8. Bytes are
 * mapped to code points and back, first as a round trip over the whole byte range and then against
 * fixed pairs. UTF-8 is tested apart from that table: a few encodings by length and bytes, and
 * decoding through a parameterized table of valid, malformed and cut-off sequences.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string_view>

#include "tests/support/named_cases.h"

namespace {

// Passes only if no two bytes share a code point. The counter is an int because a uint8_t would
// wrap from 255 to 0 and never end the loop.
TEST(Cp437, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    char32_t u = console::cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_EQ(console::unicode_to_cp437(u), b) << "byte " << b;
  }
}

// Pins absolute values, since the round trip would still pass if two bytes were swapped in both
// directions.
TEST(Cp437, SpotChecks) {
  struct {
    uint8_t byte;
    char32_t code_point;
  } const cases[] = {
      {0x00, 0x0000}, {0x01, 0x263A}, {0x07, 0x2022}, {0x1B, 0x2190}, {'A', 'A'},
      {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0xA9, 0x2310},
      {0xAF, 0x00BB}, {0xB0, 0x2591}, {0xB3, 0x2502}, {0xBA, 0x2551}, {0xBB, 0x2557},
      {0xBC, 0x255D}, {0xBF, 0x2510}, {0xC0, 0x2514}, {0xC4, 0x2500}, {0xC8, 0x255A},
      {0xC9, 0x2554}, {0xCD, 0x2550}, {0xD9, 0x2518}, {0xDA, 0x250C}, {0xDB, 0x2588},
      {0xE1, 0x00DF}, {0xE6, 0x00B5}, {0xED, 0x03C6}, {0xF9, 0x2219}, {0xFA, 0x00B7},
      {0xFE, 0x25A0}, {0xFF, 0x00A0},
  };
  for (const auto& c : cases) EXPECT_EQ(console::cp437_to_unicode(c.byte), c.code_point) << int(c.byte);
}

// The way back is not one to one: 0x03B2 gives 0xE1, yet 0xE1 itself maps to 0x00DF. A code point
// with no byte gives -1, outside the byte range.
TEST(Cp437, CommonStandInsAndMissingGlyphs) {
  EXPECT_EQ(console::unicode_to_cp437(0x03B2), 0xE1);  // beta typed for sharp s
  EXPECT_EQ(console::unicode_to_cp437(0x03BC), 0xE6);  // micro
  EXPECT_EQ(console::unicode_to_cp437(0x20AC), -1);    // euro
  EXPECT_EQ(console::unicode_to_cp437(0x00E8), 0x8A);  // è
}

TEST(Cp437, Utf8Encoding) {
  char buffer[4];
  EXPECT_EQ(console::encode_utf8(0x2554, buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "\xe2\x95\x94");
  EXPECT_EQ(console::encode_utf8(0x00E9, buffer), 2);
  EXPECT_EQ(std::string(buffer, 2), "\xc3\xa9");
  EXPECT_EQ(console::encode_utf8('x', buffer), 1);
}

struct DecodeCase {
  const char* name;
  std::string_view bytes;
  size_t length;  // 0: no character
  char32_t code_point;
  bool truncated;
};
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class DecodeUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeUtf8, OnlyWellFormedShortestForms) {
  const DecodeCase& c = GetParam();
  // Both outputs start at values the decoder has to overwrite: 0xDEAD is a surrogate, so no valid
  // sequence yields it, and truncated starts as the opposite of what is expected.
  char32_t code_point = 0xDEAD;
  bool truncated = !c.truncated;
  EXPECT_EQ(console::decode_utf8(c.bytes, code_point, &truncated), c.length);
  EXPECT_EQ(truncated, c.truncated);
  if (c.length) {
    EXPECT_EQ(code_point, c.code_point);
  }
}

// Truncated is expected only where more bytes could still complete a character: e2 95 could, but
// e0 80 is already overlong, as e0 needs a second byte of at least a0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, DecodeUtf8,
    testing::Values(DecodeCase{"Ascii", "ab", 1, 'a', false},
                    DecodeCase{"Nul", std::string_view("\0", 1), 1, 0, false},
                    DecodeCase{"TwoBytes", "\xc3\xa9", 2, 0xE9, false},
                    DecodeCase{"ThreeBytes", "\xe2\x95\x94", 3, 0x2554, false},
                    DecodeCase{"FourBytes", "\xf0\x9f\x98\x80", 4, 0x1F600, false},
                    DecodeCase{"LastCodePoint", "\xf4\x8f\xbf\xbf", 4, 0x10FFFF, false},
                    DecodeCase{"LastBeforeSurrogates", "\xed\x9f\xbf", 3, 0xD7FF, false},
                    DecodeCase{"Empty", "", 0, 0, false},
                    DecodeCase{"LoneContinuation", "\x80", 0, 0, false},
                    DecodeCase{"OverlongTwoBytes", "\xc0\xaf", 0, 0, false},
                    DecodeCase{"OverlongThreeBytes", "\xe0\x81\x81", 0, 0, false},
                    DecodeCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", 0, 0, false},
                    DecodeCase{"Surrogate", "\xed\xa0\x80", 0, 0, false},
                    DecodeCase{"AboveTheLastCodePoint", "\xf4\x90\x80\x80", 0, 0, false},
                    DecodeCase{"LeadF5", "\xf5\x80\x80\x80", 0, 0, false},
                    DecodeCase{"BrokenByAnAsciiByte", "\xe2\x95x", 0, 0, false},
                    DecodeCase{"CutShort", "\xe2\x95", 0, 0, true},
                    DecodeCase{"CutShortAfterTheLead", "\xf0", 0, 0, true},
                    DecodeCase{"CutShortButAlreadyOverlong", "\xe0\x80", 0, 0, false}),
    CaseName());

}  // namespace
