/*
 * Rewrites log text to printable ASCII; escaped and line_safe share one loop and differ only over
 * backslashes and quotes.
 */
#include <string>

#include "platform/system_log.h"

namespace system_log {

namespace {

std::string escape(std::string_view text, bool fields) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Unsigned, or a byte from 0x80 up could be negative and index before kHex.
    const auto b = static_cast<unsigned char>(c);
    if (fields && (c == '\\' || c == '"')) {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b >= 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view text) { return escape(text, true); }
std::string line_safe(std::string_view line) { return escape(line, false); }

}  // namespace system_log
