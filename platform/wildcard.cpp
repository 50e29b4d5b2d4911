#include "platform/wildcard.h"

#include "platform/ascii.h"

namespace dos {

namespace {

struct Parts {
  std::string_view name;
  std::string_view extension;
};

Parts split_at_last_dot(std::string_view text) {
  size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// One field of a DOS directory entry against the same field of the pattern.
// DOS pads both fields with blanks and lets '?' match the padding, which is
// why a '?' may match nothing at the end of the name's part.
bool match_part(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (i < part.size()) {
      if (p != '?' && ascii::upper(p) != ascii::upper(part[i])) return false;
      ++i;
    } else if (p != '?') {
      return false;
    }
  }
  return i == part.size();
}

}  // namespace

bool has_wildcards(std::string_view pattern) {
  return pattern.find_first_of("*?") != std::string_view::npos;
}

bool wildcard_match(std::string_view pattern, std::string_view name) {
  Parts p = split_at_last_dot(pattern);
  Parts n = split_at_last_dot(name);
  return match_part(p.name, n.name) && match_part(p.extension, n.extension);
}

}  // namespace dos
