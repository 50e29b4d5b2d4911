#include "utility/sorvik_config.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/text_file.h"

namespace sorvik {

namespace {

bool is_word_end(char c) { return c == '\0' || c == ' ' || c == '\t' || c == '\n'; }

// The directory list separates on commas, blanks and semicolons only: a tab
// stays inside a word, as the original separator set had it.
constexpr std::string_view kListSeparators = ", ;\n";

// Line 1: the first word, upper case, with a final backslash.  False when
// it does not fit the 80 characters that the label directory has room for.
bool set_label_directory(const char* line, SorvikConfig& config) {
  while (*line == ' ' || *line == '\t') ++line;
  size_t length = 0;
  while (!is_word_end(line[length])) ++length;
  bool needs_backslash = length == 0 || line[length - 1] != '\\';
  if (length + (needs_backslash ? 1 : 0) > static_cast<size_t>(kLabelDirectoryMax)) return false;
  std::memcpy(config.label_directory, line, length);
  if (needs_backslash) config.label_directory[length++] = '\\';
  config.label_directory[length] = '\0';
  ascii::upper_in_place(config.label_directory);
  return true;
}

// Line 2: every word is an entry of its own; the list has no fixed limit.
void set_directories(const char* line, SorvikConfig& config) {
  config.directories.clear();
  for (std::string_view word : ascii::words(line, kListSeparators)) {
    std::string entry = ascii::upper_case(word);
    if (entry.back() != '\\') entry += '\\';
    config.directories.push_back(std::move(entry));
  }
}

// Line 3: the first 39 characters exactly as they stand, leading blanks
// kept, the line end left out.
void set_default_label(const char* line, SorvikConfig& config) {
  size_t length = 0;
  while (length < static_cast<size_t>(labels::kLabelWidth) && line[length] != '\0' &&
         line[length] != '\n')
    ++length;
  if (length == 0) {
    std::strcpy(config.default_label, " ");
    return;
  }
  std::memcpy(config.default_label, line, length);
  config.default_label[length] = '\0';
}

char* read_text_line(void* context, char* buffer, int size) {
  return static_cast<dos::TextFile*>(context)->read_line(buffer, size);
}

}  // namespace

ConfigStatus parse_config(LineReader next_line, void* context, SorvikConfig& config) {
  char line[kLineBufferSize];
  int counted = 0;
  // Reading stops after the third counted line: nothing behind it is read.
  while (counted < 3 && next_line(context, line, kLineBufferSize) != nullptr) {
    if (line[0] == '#') continue;
    switch (++counted) {
      case 1:
        if (!set_label_directory(line, config)) return ConfigStatus::BadContent;
        break;
      case 2:
        set_directories(line, config);
        break;
      case 3:
        set_default_label(line, config);
        break;
    }
  }
  return counted == 3 ? ConfigStatus::Ok : ConfigStatus::BadContent;
}

ConfigStatus read_config(const char* path, SorvikConfig& config) {
  dos::TextFile file;
  if (!file.open(path, "r")) return ConfigStatus::CannotOpen;
  ConfigStatus status = parse_config(read_text_line, &file, config);
  file.close();
  return status;
}

}  // namespace sorvik
