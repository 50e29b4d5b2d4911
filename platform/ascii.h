// Letter case as DOS folds names: only the ASCII letters a to z have an
// upper case; every other byte, code page 437 letters included, is itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ascii {

constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_lower(c) || is_upper(c); }

constexpr char upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper(c);
  return out;
}

// For the argument words that the programs upper-case where they stand.
inline void upper_in_place(char* text) {
  for (; *text; ++text) *text = upper(*text);
}

constexpr bool has_letter(std::string_view text) {
  for (char c : text)
    if (is_letter(c)) return true;
  return false;
}

// True when no letter of the text is lower case (a text without letters too).
constexpr bool in_upper_case(std::string_view text) {
  for (char c : text)
    if (is_lower(c)) return false;
  return true;
}

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

// Byte order of the upper-cased texts, bytes compared unsigned: -1, 0 or 1.
constexpr int compare_ignoring_case(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(upper(a[i]));
    unsigned char y = static_cast<unsigned char>(upper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return 0;
}

}  // namespace ascii
