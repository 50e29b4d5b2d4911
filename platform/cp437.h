// Code page 437, the PC's character set, and Unicode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The one UTF-8 reading of every program: the character at the front of
// text, well-formed and in its shortest form (no surrogate, nothing above
// U+10FFFF).  Gives its length with the code point; 0 when the bytes begin
// no such character.  When text ends inside a sequence that more bytes could
// still complete, the answer is 0 as well and *truncated (when given) is set.
size_t decode_utf8(std::string_view text, char32_t& code_point, bool* truncated = nullptr);

}  // namespace console
