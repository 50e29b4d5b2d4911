#include "labels/label_text.h"

#include "labels/label_file.h"

namespace labels {

namespace {

bool is_art(unsigned char b) { return (b >= 0xB0 && b <= 0xDF) || b == 0xFE || b == 0xFF; }

void trim_blanks(std::string& text) {
  size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
}

}  // namespace

std::string label_from_line(std::string_view line, Art art) {
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    unsigned char b = static_cast<unsigned char>(c);
    if (b == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
      // A terminal's control sequence (colours of ANSI art) goes whole, up
      // to its final byte, not only its escape.
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
      continue;
    }
    if (b == '\t' || (art == Art::Dropped && is_art(b))) {
      c = ' ';
    } else if (b < 0x20 || b == 0x7F) {
      continue;
    }
    if (c == ' ' && art == Art::Dropped && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  trim_blanks(out);
  if (out.size() > static_cast<size_t>(kLabelWidth)) out.resize(kLabelWidth);
  trim_blanks(out);
  return out;
}

std::string label_from_text(std::string_view text, Art art) {
  size_t end_of_text = text.find('\x1A');
  if (end_of_text != std::string_view::npos) text = text.substr(0, end_of_text);
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    std::string label = label_from_line(text.substr(0, end), art);
    if (!label.empty()) return label;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

}  // namespace labels
