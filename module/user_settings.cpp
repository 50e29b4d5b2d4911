#include "module/user_settings.h"

#include <cstring>

#include "platform/text_file.h"

namespace brimlo {

namespace {

// White space as the C library's isspace sees it in the "C" locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One "%s" conversion: skips white space, then spans the word.  Gives the
// word's start and length; false when only white space is left.
bool next_word(const char*& cursor, const char** word, size_t* length) {
  while (is_space(*cursor)) ++cursor;
  if (*cursor == '\0') return false;
  *word = cursor;
  while (*cursor != '\0' && !is_space(*cursor)) ++cursor;
  *length = static_cast<size_t>(cursor - *word);
  return true;
}

void copy_word(char* field, const char* word, size_t length) {
  std::memcpy(field, word, length);
  field[length] = '\0';
}

// PR=: one word.  A word longer than the field passes the line over, so the
// personal directory is never a cut-off path.
void parse_personal_dir(UserSettings& settings, const char* value) {
  const char* word;
  size_t length;
  if (!next_word(value, &word, &length)) return;
  if (length > sizeof settings.personal_dir - 1) return;
  copy_word(settings.personal_dir, word, length);
}

// US=: up to five words, stored into the first slots in order.  Slots behind
// the last word keep what an earlier US= line put there; drive_count says
// how many are in use.  A word longer than a slot passes the line over.
void parse_drive_roots(UserSettings& settings, const char* value) {
  const char* words[kDriveSlots];
  size_t lengths[kDriveSlots];
  int count = 0;
  while (count < kDriveSlots && next_word(value, &words[count], &lengths[count])) {
    if (lengths[count] > kDriveRootSize - 1) return;
    ++count;
  }
  for (int i = 0; i < count; ++i) copy_word(settings.drive_roots[i], words[i], lengths[i]);
  settings.drive_count = static_cast<int16_t>(count);
}

void parse_sy_bits(UserSettings& settings, const char* value) { read_decimal16(value, &settings.sy_bits); }

struct SettingsKey {
  const char* key;
  void (*parse)(UserSettings&, const char*);  // nullptr: recognised, not used
};

// The order of testing; at most one key can match.
constexpr SettingsKey kKeys[] = {
    {"WO=", nullptr},
    {"PR=", parse_personal_dir},
    {"US=", parse_drive_roots},
    {"SY=", parse_sy_bits},
};

}  // namespace

bool read_decimal16(const char* text, int16_t* value) {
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

void apply_settings_line(UserSettings& settings, const char* line) {
  for (const SettingsKey& key : kKeys) {
    if (std::strncmp(line, key.key, 3) != 0) continue;
    if (key.parse) key.parse(settings, line + 3);
    return;
  }
}

void read_settings(dos::TextFile& file, UserSettings& settings) {
  for (auto& root : settings.drive_roots) root[0] = '\0';
  char piece[kSettingsPieceSize];
  while (file.read_line(piece, sizeof piece)) apply_settings_line(settings, piece);
  file.close();
}

void derive_privileges(UserSettings& settings) {
  settings.privileged = (settings.sy_bits & 2) != 0;
  settings.dos_allowed = (settings.sy_bits & 4) != 0;
}

}  // namespace brimlo
