// Code page 437 text on one side, UTF-8 on the other, through the one table
// of platform/cp437.h.  The module and the station's files speak code page
// 437 bytes; a link to a UTF-8 terminal (the demo at a keyboard) speaks
// UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace cp437_text {

// The character of one code page 437 byte as shown on a PC screen, as UTF-8.
// Control bytes get their screen glyphs too (0x01 is a smiling face), so a
// file or reply can never send escape sequences to the operator's terminal.
std::string_view cp437_glyph(unsigned char byte);

// A module reply or text file shown on the terminal: CR LF becomes the
// terminal's line end, tab and line feed stay, every other byte becomes its
// glyph.
std::string cp437_to_utf8(std::string_view bytes);

// Text for a UTF-8 terminal whose line ends and controls are already as the
// link wants them: ASCII passes as it is, each byte from 0x80 up becomes its
// glyph.
std::string upper_half_to_utf8(std::string_view bytes);

// What the user typed, as code page 437 bytes for the module.  False with a
// reason when the text is not UTF-8 or holds a character that code page 437
// cannot carry.  Control characters other than tab are refused: a command
// line has no room for them.
bool utf8_to_cp437(std::string_view text, std::string& out, std::string& reason);

// A name from elsewhere (an archive's member, say) as code page 437 bytes
// for a listing: characters the page lacks and control characters become
// '?'.  False when the text is not UTF-8.
bool utf8_name_to_cp437(std::string_view text, std::string& out);

// Raw input made safe to echo: invalid UTF-8 and control bytes become U+FFFD.
std::string printable_utf8(std::string_view raw);

}  // namespace cp437_text
