/*
 * Converts between code page 437 bytes, Unicode code points and UTF-8. kLow and kHigh, with
 * kDelete for 0x7F, serve both directions: a byte indexes them, a code point is searched for in
 * them. Nothing here keeps state, so calls may come in any order. UTF-8 and table lookup are
 * separate steps: a caller chains decode_utf8 with unicode_to_cp437, or cp437_to_unicode with
 * encode_utf8.
 */
#include "platform/cp437.h"

namespace console {
namespace {

// The upper half and the control glyphs; 0x20 to 0x7E are ASCII.
constexpr char16_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char16_t kDelete = 0x2302;
constexpr char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return kDelete;
  if (byte < 0x80) return byte;
  return kHigh[byte - 0x80];
}

int unicode_to_cp437(char32_t code_point) {
  // Control codes pass through too, so a result below 0x20 is ambiguous: U+000A and the glyph
  // U+25D9 both give 10. Callers that care must test the code point first.
  if (code_point < 0x80) return static_cast<int>(code_point);
  // The table holds U+00DF at 0xE1 and U+00B5 at 0xE6, so the search below would miss these two;
  // converting the byte back gives the table's character, not the one passed in.
  if (code_point == 0x03B2) return 0xE1;  // beta
  if (code_point == 0x03BC) return 0xE6;  // micro
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == code_point) return 0x80 + i;
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == code_point) return i;
  if (code_point == kDelete) return 0x7F;
  return -1;
}

int encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

size_t decode_utf8(std::string_view text, char32_t& code_point, bool* truncated) {
  // Cleared first, so that of the returns of 0 only the one for a cut-off sequence reports true.
  // code_point is written only on success.
  if (truncated) *truncated = false;
  if (text.empty()) return 0;
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  // The well-formed sequences: the lead sets the length and the range of the
  // second byte, which is where overlong forms, surrogates and code points
  // above U+10FFFF are told apart; later bytes are 0x80 to 0xBF.
  size_t length;
  unsigned char second_low = 0x80, second_high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only spell values below 0x80, which fit one
  // byte.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 A0 80 is U+0800, the first value that needs three bytes; ED 9F BF is U+D7FF, the last
    // before the surrogates.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  // Strips the length bits from the lead: the mask is 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
  // 96 92 starts as 2, becomes 0x96, then 0x2592.
  char32_t code = lead & (0xFF >> (length + 1));
  for (size_t i = 1; i < length; ++i) {
    // Reached only when the bytes so far were in range, so E2 96 counts as truncated, while E0 80
    // is simply malformed.
    if (i >= text.size()) {
      if (truncated) *truncated = true;
      return 0;
    }
    const unsigned char c = byte(i);
    const unsigned char low = i == 1 ? second_low : 0x80, high = i == 1 ? second_high : 0xBF;
    if (c < low || c > high) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  code_point = code;
  return length;
}

}  // namespace console
