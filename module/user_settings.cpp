#include "module/user_settings.h"

#include <cstdio>
#include <cstring>

#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/text_file.h"

namespace brimlo {

namespace {

void copy_word(char* field, std::string_view word) {
  std::memcpy(field, word.data(), word.size());
  field[word.size()] = '\0';
}

// The words as "%s" conversions read them: between white space.
std::vector<std::string_view> words_of(const char* value) { return ascii::words(value, ascii::kWhiteSpace); }

// PR=: one word.  A word longer than the field passes the line over, so the
// personal directory is never a cut-off path.  "PR=" alone is how a host
// writes a user without a personal directory: no mistake.
SettingsLineProblem parse_personal_dir(UserSettings& settings, const char* value) {
  const std::vector<std::string_view> words = words_of(value);
  if (words.empty()) return SettingsLineProblem::None;
  if (words[0].size() > sizeof settings.personal_dir - 1) return SettingsLineProblem::ValueTooLong;
  copy_word(settings.personal_dir, words[0]);
  return SettingsLineProblem::None;
}

// US=: up to five words, stored into the first slots in order.  Slots behind
// the last word keep what an earlier US= line put there; drive_count says
// how many are in use.  A word longer than a slot passes the line over.
// "US=" alone is a setting: a user without drives.
SettingsLineProblem parse_drive_roots(UserSettings& settings, const char* value) {
  std::vector<std::string_view> words = words_of(value);
  if (words.size() > kDriveSlots) words.resize(kDriveSlots);
  for (std::string_view word : words)
    if (word.size() > kDriveRootSize - 1) return SettingsLineProblem::ValueTooLong;
  const int count = static_cast<int>(words.size());
  for (int i = 0; i < count; ++i) copy_word(settings.drive_roots[i], words[i]);
  settings.drive_count = static_cast<int16_t>(count);
  return SettingsLineProblem::None;
}

SettingsLineProblem parse_sy_bits(UserSettings& settings, const char* value) {
  return ascii::read_decimal16(value, &settings.sy_bits) ? SettingsLineProblem::None : SettingsLineProblem::NoValue;
}

struct SettingsKey {
  const char* key;
  SettingsLineProblem (*parse)(UserSettings&, const char*);  // nullptr: recognised, not used
};

// The order of testing; at most one key can match.
constexpr SettingsKey kKeys[] = {
    {"WO=", nullptr},
    {"PR=", parse_personal_dir},
    {"US=", parse_drive_roots},
    {"SY=", parse_sy_bits},
};

}  // namespace

SettingsLineProblem apply_settings_line(UserSettings& settings, const char* line) {
  for (const SettingsKey& key : kKeys) {
    if (std::strncmp(line, key.key, 3) != 0) continue;
    return key.parse ? key.parse(settings, line + 3) : SettingsLineProblem::None;
  }
  return line[0] == '\0' || line[0] == '\n' ? SettingsLineProblem::Empty : SettingsLineProblem::NotASetting;
}

namespace {

const char* problem_text(SettingsLineProblem problem) {
  switch (problem) {
    case SettingsLineProblem::Empty: return "is empty";
    case SettingsLineProblem::NotASetting: return "is not a setting (keys: PR=, US=, SY=, WO=)";
    case SettingsLineProblem::NoValue: return "has no value that its key can take";
    case SettingsLineProblem::ValueTooLong: return "holds a directory too long to take";
    case SettingsLineProblem::None: break;
  }
  return "";
}

// The piece as it stands, its line end dropped and control bytes shown as
// \xNN, so that the warning stays one readable line.
void write_quoted(std::FILE* out, const char* piece) {
  std::fputc('"', out);
  for (const char* p = piece; *p != '\0' && *p != '\n'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) std::fprintf(out, "\\x%02X", c);
    else std::fputc(c, out);
  }
  std::fputc('"', out);
}

}  // namespace

void read_settings(dos::TextFile& file, UserSettings& settings, std::FILE* warnings) {
  for (auto& root : settings.drive_roots) root[0] = '\0';
  char piece[kSettingsPieceSize];
  int line_number = 0;
  bool line_open = false;  // the last piece ended before its line did
  while (file.read_line(piece, sizeof piece)) {
    const bool continued = line_open;
    if (!continued) ++line_number;
    line_open = std::strchr(piece, '\n') == nullptr;
    const SettingsLineProblem problem = apply_settings_line(settings, piece);
    if (warnings == nullptr) continue;
    if (continued) {
      std::fprintf(warnings, "brimlo: USRINFO.DAT line %d does not fit in %d characters with its line end; the rest ",
                   line_number, kSettingsPieceSize - 1);
      write_quoted(warnings, piece);
      std::fprintf(warnings, " is read as a line of its own\n");
      // The rest is no key: the line above says all there is to say.
      if (problem == SettingsLineProblem::Empty || problem == SettingsLineProblem::NotASetting) continue;
    }
    if (problem == SettingsLineProblem::None) continue;
    std::fprintf(warnings, "brimlo: USRINFO.DAT line %d ", line_number);
    write_quoted(warnings, piece);
    std::fprintf(warnings, " %s; passed over\n", problem_text(problem));
  }
  file.close();
}

std::string settings_text(std::string_view personal_dir, const std::vector<std::string>& drive_roots,
                          int sy_bits) {
  std::string roots;
  for (const std::string& root : drive_roots) roots += (roots.empty() ? "" : " ") + root;
  return "PR=" + std::string(personal_dir) + "\r\nUS=" + roots + "\r\nSY=" + std::to_string(sy_bits) + "\r\n";
}

void derive_privileges(UserSettings& settings) {
  settings.privileged = is_privileged(settings.sy_bits);
  settings.dos_allowed = may_run_dos(settings.sy_bits);
}

}  // namespace brimlo
