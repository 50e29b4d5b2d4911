// DOS text mode as one rule for every program and every direction.  Out:
// every '\n' leaves as CR LF, nothing else is translated, so code page 437
// bytes pass as bytes.  In: CR bytes are dropped and a Ctrl-Z (0x1A) ends
// the text, so files with LF-only line ends read the same.  And the one
// printf of the tree, which formats on the stack and only a longer text on
// the heap.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace dos {

constexpr char kCtrlZ = 0x1A;

// What text mode makes of one byte read.
enum class TextByte { Keep, Drop, End };

constexpr TextByte text_byte_in(char c) {
  if (c == '\r') return TextByte::Drop;
  if (c == kCtrlZ) return TextByte::End;
  return TextByte::Keep;
}

// Hands text to put(bytes, length) in runs, each '\n' as CR LF; false as
// soon as put refuses a run.
template <typename Put>
bool put_with_dos_line_ends(std::string_view text, Put put) {
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const size_t run = newline == std::string_view::npos ? text.size() : newline;
    if (run && !put(text.data(), run)) return false;
    if (newline == std::string_view::npos) break;
    if (!put("\r\n", 2)) return false;
    text.remove_prefix(run + 1);
  }
  return true;
}

// vsnprintf, handing the text to sink(bytes, length): the length, or -1
// when the format failed or the sink refused.
template <typename Sink>
__attribute__((format(printf, 1, 0))) int format_text(const char* format, va_list args, Sink sink) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) return length;
  if (static_cast<size_t>(length) < sizeof small) return sink(small, static_cast<size_t>(length)) ? length : -1;
  std::vector<char> large(static_cast<size_t>(length) + 1);
  std::vsnprintf(large.data(), large.size(), format, args);
  return sink(large.data(), static_cast<size_t>(length)) ? length : -1;
}

}  // namespace dos
