// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstdint>

namespace console {

// The glyph the PC shows for a byte: the control bytes 0x01 to 0x1F and 0x7F
// are the symbols of the character ROM; 0x00 gives U+0000 (shown blank).
char32_t cp437_to_unicode(uint8_t byte);

// The byte for a code point: ASCII stands for itself, every other glyph of
// the table for its byte; beta and micro are also taken for 0xE1 and 0xE6,
// as they are commonly typed for them.  -1 when the page has no such glyph.
int unicode_to_cp437(char32_t code_point);

// Appends the UTF-8 form of a code point to out (at most 4 bytes); gives
// the number of bytes written.
int encode_utf8(char32_t code_point, char* out);

}  // namespace console
