#include "host/password.h"

#include <crypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "host/command_line.h"
#include "host/config.h"
#include "platform/cp437_text.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/terminal_input.h"

namespace host {

namespace {

struct ConfigLines {
  std::vector<IniEntry> entries;
  std::vector<size_t> starts;  // where each line inih reads begins
  int fault = 0;               // the first line that is no INI line
};

ConfigLines lines_of(const std::string& text) {
  ConfigLines lines;
  lines.fault = ini_entries(text, lines.entries, &lines.starts);
  return lines;
}

bool is_users_password(const IniEntry& entry, const std::string& wanted) {
  return user_of_section(entry.section) == wanted && entry.name == "password";
}

// The line (counted from 1) after which a new entry lands in the user's
// section: its last entry, else its first header; 0 when it has none.
int last_line_of_section(const std::string& text, const ConfigLines& lines, const std::string& wanted) {
  int last = 0;
  for (const IniEntry& entry : lines.entries)
    if (user_of_section(entry.section) == wanted) last = entry.line;
  if (last) return last;
  // A header with no entries yet: the reader tells only through an entry,
  // so each prefix of the file is read with a probe entry after it.
  for (size_t line = 1; line <= lines.starts.size(); ++line) {
    std::string prefix = text.substr(0, line < lines.starts.size() ? lines.starts[line] : std::string::npos);
    if (!prefix.ends_with('\n')) prefix += '\n';
    std::vector<IniEntry> probed;
    ini_entries(prefix + "probe=1\n", probed);
    if (!probed.empty() && probed.back().line == static_cast<int>(line) + 1 &&
        user_of_section(probed.back().section) == wanted)
      return static_cast<int>(line);
  }
  return 0;
}

// The password line put where the reader gives it to the user's section:
// in place of the section's password lines (all of them: a later one wins,
// and an old hash has no business staying), else after its last entry.
// Empty when the file has no section of the user's.
std::string set_in_section(const std::string& text, const std::string& wanted, const std::string& new_line) {
  const ConfigLines lines = lines_of(text);
  std::vector<bool> dropped(lines.starts.size() + 1, false);
  int place = 0;
  for (const IniEntry& entry : lines.entries)
    if (is_users_password(entry, wanted)) dropped[entry.line] = true, place = entry.line;
  const bool replacing = place != 0;
  if (!replacing) place = last_line_of_section(text, lines, wanted);
  if (place == 0) return {};
  std::string out;
  for (size_t line = 1; line <= lines.starts.size(); ++line) {
    const size_t from = lines.starts[line - 1];
    const size_t to = line < lines.starts.size() ? lines.starts[line] : text.size();
    const std::string piece = text.substr(from, to - from);
    if (!dropped[line]) out += piece;
    if (static_cast<int>(line) != place) continue;
    const std::string eol = piece.ends_with("\r\n") ? "\r\n" : "\n";
    if (!replacing && !piece.ends_with('\n')) out += eol;
    out += new_line + eol;
  }
  return out;
}

// A yescrypt setting of the cost hash_password uses, with a fixed salt.
const std::string& stand_in_setting() {
  static const std::string setting = [] {
    const char salt_bytes[16] = {'s', 't', 'a', 'n', 'd', ' ', 'i', 'n', ' ', 's', 'e', 't', 't', 'i', 'n', 'g'};
    char setting_text[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, salt_bytes, sizeof salt_bytes, setting_text, sizeof setting_text))
      return std::string();
    return std::string(setting_text);
  }();
  return setting;
}

std::string with_section_appended(const std::string& text, const std::string& wanted, const std::string& new_line) {
  std::string out = text;
  if (!out.empty() && !out.ends_with('\n')) out += '\n';
  if (!out.empty() && !out.ends_with("\n\n")) out += '\n';
  return out + "[user " + wanted + "]\n" + new_line + "\n";
}

}  // namespace

bool password_set_as_intended(const std::string& before, const std::string& after, const std::string& call,
                              const std::string& hash, std::string& error) {
  const std::string wanted = base_call(call);
  const ConfigLines old_lines = lines_of(before), new_lines = lines_of(after);
  if ((old_lines.fault == 0) != (new_lines.fault == 0)) {
    error = "line " + std::to_string(new_lines.fault) + " would no longer read";
    return false;
  }
  std::vector<const IniEntry*> kept_old, kept_new;
  const IniEntry* password = nullptr;
  for (const IniEntry& entry : old_lines.entries)
    if (!is_users_password(entry, wanted)) kept_old.push_back(&entry);
  for (const IniEntry& entry : new_lines.entries) {
    if (is_users_password(entry, wanted))
      password = &entry;
    else
      kept_new.push_back(&entry);
  }
  if (!password || password->value != hash) {
    error = "the new hash would not be the password of [user " + wanted + "]";
    return false;
  }
  for (size_t i = 0; i < std::max(kept_old.size(), kept_new.size()); ++i) {
    const IniEntry* was = i < kept_old.size() ? kept_old[i] : nullptr;
    const IniEntry* now = i < kept_new.size() ? kept_new[i] : nullptr;
    if (!was || !now || was->section != now->section || was->name != now->name || was->value != now->value) {
      const IniEntry& at = was ? *was : *now;
      error = "the value of " + at.name + " in [" + at.section + "] would change";
      return false;
    }
  }
  return true;
}

std::string with_password(const std::string& config_text, const std::string& call, const std::string& hash) {
  const std::string wanted = base_call(call);
  const std::string new_line = "password = " + hash;
  // A section of the user's that the file has takes the line; where that
  // would not read back as meant (an indented line after the header, say,
  // that would become the value's continuation), a section of its own does.
  std::string in_section = set_in_section(config_text, wanted, new_line), error;
  if (!in_section.empty() && password_set_as_intended(config_text, in_section, call, hash, error)) return in_section;
  return with_section_appended(config_text, wanted, new_line);
}

bool password_from_terminal(const std::string& typed, std::string& text, std::string& reason) {
  for (char c : typed) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      reason = "a control character cannot be typed over a link";
      return false;
    }
  }
  std::string cp437;
  if (!cp437_text::utf8_to_cp437(typed, cp437, reason)) {
    reason = "the password cannot travel over a link: " + reason;
    return false;
  }
  // As a link would give it back: a Greek beta typed for the German sharp
  // s arrives as the sharp s, which is what the page's byte shows.
  text = password_from_link(cp437);
  return true;
}

std::string password_from_link(const std::string& line) { return cp437_text::upper_half_to_utf8(line); }

std::string hash_password(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // A null random source with count zero makes the library draw its own random bytes and use its
  // default cost, so the same password hashes differently each time.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), salt, data.get());
  if (!hash || hash[0] == '*') return {};
  // The hash points into data, so it is copied into the returned string before data is freed.
  return hash;
}

bool password_matches(const std::string& password, const std::string& hash) {
  auto data = std::make_unique<crypt_data>();
  const bool usable = !hash.empty() && hash[0] == '$';
  const char* computed = usable ? crypt_r(password.c_str(), hash.c_str(), data.get()) : nullptr;
  if (!computed || computed[0] == '*') {
    // No hash to test against costs what a wrong password does, so that the
    // time of a refusal does not tell which callsigns have a password.
    crypt_r(password.c_str(), stand_in_setting().c_str(), data.get());
    return false;
  }
  size_t length = std::strlen(computed);
  unsigned char diff = length == hash.size() ? 0 : 1;  // the same time for every mismatch
  for (size_t i = 0; i < length; ++i)
    diff |= static_cast<unsigned char>(computed[i] ^ (i < hash.size() ? hash[i] : 0));
  return diff == 0;
}

bool login_accepted(const UserProfile* profile, const std::string& line) {
  return password_matches(password_from_link(line), profile ? profile->password_hash : std::string()) && profile;
}

int set_password_command(const std::string& config_file, const std::string& call) {
  if (!callsign_valid(call) || call.find_first_of("-/") != std::string::npos) {
    std::fprintf(stderr, "station-host: %s is not a callsign without SSID\n", call.c_str());
    return 2;
  }
  std::string password, again;
  std::fprintf(stderr, "New password for %s: ", base_call(call).c_str());
  if (!terminal_input::read_hidden_line(password) || password.empty()) {
    std::fprintf(stderr, "\nstation-host: no password given\n");
    return 1;
  }
  std::fprintf(stderr, "\n");
  // At a terminal the password is typed twice; a script gives it once.
  if (terminal_input::is_terminal()) {
    std::fprintf(stderr, "Again: ");
    if (!terminal_input::read_hidden_line(again) || again != password) {
      std::fprintf(stderr, "\nstation-host: the two passwords differ\n");
      return 1;
    }
    std::fprintf(stderr, "\n");
  }
  std::string text, reason;
  if (!password_from_terminal(password, text, reason)) {
    std::fprintf(stderr, "station-host: %s\n", reason.c_str());
    return 1;
  }
  const std::string hash = hash_password(text);
  if (hash.empty()) {
    std::fprintf(stderr, "station-host: the password cannot be hashed\n");
    return 1;
  }
  // A link to the config is kept: the file it leads to is the one replaced,
  // and the one locked, so that two links to it share one lock.
  const std::string target = host_file::resolved(config_file);
  if (target.empty()) {
    std::fprintf(stderr, "station-host: %s cannot be read\n", config_file.c_str());
    return 1;
  }
  // Two operators setting passwords at once must not lose one of them.
  dos::FileLock lock;
  if (!lock.acquire_host_path((target + ".lock").c_str(), dos::LockSlot::Writer, 10000)) {
    std::fprintf(stderr, "station-host: %s.lock cannot be locked\n", target.c_str());
    return 1;
  }
  std::string before;
  if (!host_file::read_whole(target, before)) {
    std::fprintf(stderr, "station-host: %s cannot be read\n", target.c_str());
    return 1;
  }
  const std::string after = with_password(before, call, hash);
  // Hashes are for the station's eyes: others lose their rights to the file.
  constexpr unsigned kOthers = 0007;
  const bool others_had_rights = (host_file::status_of(target).mode & kOthers) != 0;
  std::string error;
  auto reads_as_meant = [&](const std::string& written) {
    std::string back;
    if (!host_file::read_whole(written, back)) return error = written + " cannot be read back", false;
    return password_set_as_intended(before, back, call, hash, error);
  };
  if (!host_file::replace_keeping_owner(target, after, kOthers, reads_as_meant, error)) {
    std::fprintf(stderr, "station-host: %s is left as it was: %s\n", target.c_str(), error.c_str());
    return 1;
  }
  if (others_had_rights)
    std::fprintf(stderr, "station-host: %s held rights for others; it no longer does, as it holds password hashes\n",
                 target.c_str());
  std::fprintf(stderr, "Password of %s set in %s\n", base_call(call).c_str(), target.c_str());
  return 0;
}

}  // namespace host
