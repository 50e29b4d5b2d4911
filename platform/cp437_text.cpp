/*
 * Turns code page 437 bytes into UTF-8 and UTF-8 back into such bytes, with different rules for
 * controls and for characters that do not fit. Bytes become UTF-8 through a table of 256
 * ready-made strings; UTF-8 is read one character at a time through the local decode_utf8, whose
 * length moves the loop on. The two functions that produce code page bytes clear out first and, on
 * failure, leave in it what was converted so far.
 */
#include "platform/cp437_text.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace cp437_text {

namespace {

void append_utf8(std::string& out, char32_t code) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(console::encode_utf8(code, bytes)));
}

struct GlyphTable {
  std::array<std::string, 256> utf8;
  GlyphTable() {
    // 0x00 shows as a blank, as on the PC screen.
    for (int b = 0; b < 256; ++b)
      append_utf8(utf8[b], b == 0 ? U' ' : console::cp437_to_unicode(static_cast<uint8_t>(b)));
  }
};

// Built once, on the first call, and constant afterwards, so the views cp437_glyph returns into it
// stay valid while the program runs.
const GlyphTable& glyph_table() {
  static const GlyphTable table;
  return table;
}

// One UTF-8 character from text[at]; its length, or 0 when the bytes are not
// a well-formed, shortest-form sequence (an unfinished one included).
size_t decode_utf8(std::string_view text, size_t at, uint32_t& code) {
  char32_t code_point = 0;
  const size_t length = console::decode_utf8(text.substr(at), code_point);
  code = static_cast<uint32_t>(code_point);
  return length;
}

}  // namespace

std::string_view cp437_glyph(unsigned char byte) { return glyph_table().utf8[byte]; }

std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Only a CR directly before LF is dropped; a lone CR falls through and shows as its glyph,
    // U+266A.
    if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (b == '\n' || b == '\t')
      out += static_cast<char>(b);
    else
      out += cp437_glyph(b);
  }
  return out;
}

std::string upper_half_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      out += cp437_glyph(b);
  }
  return out;
}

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
      // The glyphs of the control bytes stand for controls here: a command
      // line has no room for them.
      int found = console::unicode_to_cp437(code);
      // Catches both -1 and the glyphs that map below 0x80: U+263A gives 1 and is refused, because
      // a bare 0x01 would be read as a control.
      if (found < 0x80) {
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

bool utf8_name_to_cp437(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t code = 0;
    size_t length = decode_utf8(text, i, code);
    if (length == 0) return false;
    if (code >= 0x20 && code < 0x7F) {
      out += static_cast<char>(code);
    } else {
      // The control bytes' glyphs are no names' characters.
      int found = code >= 0xA0 ? console::unicode_to_cp437(code) : -1;
      // One '?' stands for a whole character, however many bytes it took: U+20AC is three bytes
      // in, one out.
      out += found >= 0x80 ? static_cast<char>(found) : '?';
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
    if (length == 0 || (code < 0x20 && code != '\t') || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
      append_utf8(out, 0xFFFD);
      // A malformed sequence has length 0, so one byte is skipped to keep the loop moving and
      // decoding resumes at the next; a cut-off E2 96 gives two U+FFFD.
      i += length == 0 ? 1 : length;
    } else {
      out.append(raw.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace cp437_text
