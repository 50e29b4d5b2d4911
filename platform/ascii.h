// Letter case as DOS folds names: only the ASCII letters a to z have an
// upper case; every other byte, code page 437 letters included, is itself.
// Beside it the other byte rules of plain text that every program shares:
// white space, trimming, words, and the decimal number as "%d" reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ascii {

constexpr bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_letter(char c) { return is_lower(c) || is_upper(c); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_letter_or_digit(char c) { return is_letter(c) || is_digit(c); }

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

// Copies the zero-ended text to out, its zero too, upper-cased; out must
// hold it.
inline void upper_copy(char* out, const char* text) {
  do *out++ = upper(*text); while (*text++ != '\0');
}

// White space as the C library's isspace sees it in the "C" locale.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
// The blanks between the words of a line.
constexpr std::string_view kBlanks = " \t";

constexpr bool is_space(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

// A decimal number read as "%d" reads it (leading white space, optional
// sign, digits up to the first non-digit) into a 16-bit int, wrapping modulo
// 2^16 as the 16-bit original did, so no digit string can overflow.  False,
// with *value untouched, when there are no digits.
constexpr bool read_decimal16(const char* text, int16_t* value) {
  while (is_space(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  if (*text < '0' || *text > '9') return false;
  uint16_t number = 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    number = static_cast<uint16_t>(number * 10u + static_cast<unsigned>(*text - '0'));
  if (negative) number = static_cast<uint16_t>(0u - number);
  *value = static_cast<int16_t>(number);
  return true;
}

// The text without the given bytes at either end.
constexpr std::string_view trim(std::string_view text, std::string_view blanks = kBlanks) {
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The words of a text, as runs of bytes between the separators.
inline std::vector<std::string_view> words(std::string_view text, std::string_view separators = kBlanks) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while ((at = text.find_first_not_of(separators, at)) != std::string_view::npos) {
    size_t end = text.find_first_of(separators, at);
    if (end == std::string_view::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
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

constexpr bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equal_ignoring_case(text.substr(0, prefix.size()), prefix);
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
