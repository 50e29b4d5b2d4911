/*
 * Converts between the module's code page 437 bytes and the UTF-8 of the outside world, and cleans
 * raw text for display. The glyph table serves both directions: output takes the ready-made
 * strings of GlyphTable by byte, input searches the code points for a match. Input is strict and
 * refuses a line that has no exact form in bytes, whereas printable_utf8 accepts anything and puts
 * a replacement character where it must.
 */
#include "host/cp437.h"

#include <array>
#include <cstdint>

namespace host {

namespace {

// Screen glyphs of all 256 bytes; 0x00 shows as a blank, as on the PC.
constexpr std::array<char16_t, 256> kGlyphs = {
    u' ',    u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
    u' ', u'!', u'"', u'#', u'$', u'%', u'&', u'\'', u'(', u')', u'*', u'+', u',', u'-', u'.', u'/',
    u'0', u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9', u':', u';', u'<', u'=', u'>', u'?',
    u'@', u'A', u'B', u'C', u'D', u'E', u'F', u'G', u'H', u'I', u'J', u'K', u'L', u'M', u'N', u'O',
    u'P', u'Q', u'R', u'S', u'T', u'U', u'V', u'W', u'X', u'Y', u'Z', u'[', u'\\', u']', u'^', u'_',
    u'`', u'a', u'b', u'c', u'd', u'e', u'f', u'g', u'h', u'i', u'j', u'k', u'l', u'm', u'n', u'o',
    u'p', u'q', u'r', u's', u't', u'u', u'v', u'w', u'x', u'y', u'z', u'{', u'|', u'}', u'~', u'\u2302',
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0',
};

// Picks the shortest form by the size of the code: U+2588 is below 0x10000 and becomes the three
// bytes E2 96 88. The code itself is not checked here; decode_utf8 does that for input.
void append_utf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Encodes the 256 glyphs once, so that output only copies strings.
struct GlyphTable {
  std::array<std::string, 256> utf8;
  GlyphTable() {
    for (int b = 0; b < 256; ++b) append_utf8(utf8[b], kGlyphs[b]);
  }
};

const GlyphTable& glyph_table() {
  // Built at the first call and kept until the program ends, which is why cp437_glyph can return a
  // view into it.
  static const GlyphTable table;
  return table;
}

// One UTF-8 character from text[at]; its length, or 0 when the bytes are not
// a well-formed, shortest-form sequence.
size_t decode_utf8(std::string_view text, size_t at, uint32_t& code) {
  // Plain char may be signed, so bytes from 0x80 up must be made unsigned before they are compared
  // or shifted.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  size_t length;
  uint32_t minimum;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // minimum is the smallest code that needs this many bytes. It exposes forms that are too long:
    // C0 AF would decode to 0x2F, which is below 0x80 and is refused at the end.
    length = 2, code = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed. The caller must look at the
  // returned length before using code, which may hold a partial value after a failure.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Also stops the lead bytes F5 to F7, which pass the mask above but give at least 0x140000, and
  // the surrogate range, which is not valid in UTF-8.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) { return glyph_table().utf8[byte]; }

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Drops the CR of a CR LF pair, so that line ends come out as a bare LF. A CR anywhere else is
    // shown as its screen glyph, like the other control bytes apart from LF and tab.
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (b == '\n' || b == '\t')
      out += static_cast<char>(b);
    else
      out += cp437_glyph(b);
  }
  return out;
}

// Stops at the first character that cannot be sent and says why. On false, out still holds the
// part converted so far and must not be used.
bool utf8_to_cp437(std::string_view text, std::string& out, std::string& reason) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    size_t length = decode_utf8(text, i, code);
    if (length == 0) {
      reason = "the line is not UTF-8 text";
      return false;
    }
    if (code == '\t' || (code >= 0x20 && code < 0x7F)) {
      out += static_cast<char>(code);
    } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      reason = "the line holds a control character";
      return false;
    } else {
      int found = -1;
      // The search starts at 0x80 because the glyphs of the low bytes, such as the smiley U+263A,
      // would otherwise turn into control bytes in the module's command. For example U+00E9 is
      // found at 0x82.
      for (int b = 0x80; b < 256 && found < 0; ++b)
        if (kGlyphs[b] == code) found = b;
      if (found < 0) {
        std::string shown;
        append_utf8(shown, code);
        reason = "the character " + shown + " has no code page 437 form";
        return false;
      }
      out += static_cast<char>(found);
    }
    i += length;
  }
  return true;
}

std::string printable_utf8(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size();) {
    uint32_t code = 0;
    size_t length = decode_utf8(raw, i, code);
    // LF and CR are replaced too, so the result is always a single line; only tab is kept among
    // the controls.
    if (length == 0 || (code < 0x20 && code != '\t') || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      append_utf8(out, 0xFFFD);
      // After a malformed byte the scan moves on by one byte only, so that good text behind it
      // survives: 41 E9 42 gives "A", a replacement character and "B". A well-formed control
      // character is skipped whole.
      i += length == 0 ? 1 : length;
    } else {
      out.append(raw.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace host
