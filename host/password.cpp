#include "host/password.h"

#include <crypt.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "host/command_line.h"
#include "host/config.h"
#include "platform/file_lock.h"
#include "platform/host_file.h"
#include "platform/terminal_input.h"

namespace host {

namespace {

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The callsign of a "[user CALL]" line, upper-cased; empty for other lines.
std::string section_call(const std::string& line) {
  std::string t = trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return {};
  std::string inner = trim(t.substr(1, t.size() - 2));
  if (!inner.starts_with("user ") && !inner.starts_with("user\t")) return "[other]";
  return base_call(trim(inner.substr(5)));
}

bool is_password_line(const std::string& line) {
  std::string t = trim(line);
  if (!t.starts_with("password")) return false;
  return trim(t.substr(8)).starts_with("=");
}

}  // namespace

std::string hash_password(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), salt, data.get());
  if (!hash || hash[0] == '*') return {};
  return hash;
}

bool password_matches(const std::string& password, const std::string& hash) {
  if (hash.empty() || hash[0] != '$') return false;
  auto data = std::make_unique<crypt_data>();
  const char* computed = crypt_r(password.c_str(), hash.c_str(), data.get());
  if (!computed || computed[0] == '*') return false;
  size_t length = std::strlen(computed);
  if (length != hash.size()) return false;
  unsigned char diff = 0;  // the same time for every mismatch
  for (size_t i = 0; i < length; ++i) diff |= static_cast<unsigned char>(computed[i] ^ hash[i]);
  return diff == 0;
}

std::string with_password(const std::string& config_text, const std::string& call, const std::string& hash) {
  const std::string wanted = base_call(call);
  const std::string new_line = "password = " + hash;
  std::string out;
  bool in_section = false, done = false;
  size_t insert_at = std::string::npos;  // after the section's last key line
  size_t start = 0;
  while (start < config_text.size()) {
    size_t end = config_text.find('\n', start);
    std::string line = config_text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? config_text.size() : end + 1;
    std::string call_of = section_call(line);
    if (!call_of.empty()) {
      if (in_section && !done && insert_at != std::string::npos) {
        out.insert(insert_at, new_line + "\n");
        done = true;
      }
      in_section = call_of == wanted;
      if (in_section) insert_at = out.size() + line.size() + 1;
    } else if (in_section && !done && is_password_line(line)) {
      out += new_line + "\n";
      done = true;
      continue;
    } else if (in_section && !trim(line).empty() && trim(line)[0] != '#' && trim(line)[0] != ';') {
      insert_at = out.size() + line.size() + 1;
    }
    out += line + "\n";
  }
  if (!done && in_section && insert_at != std::string::npos) {
    if (insert_at > out.size()) out += "\n";
    out.insert(insert_at, new_line + "\n");
    done = true;
  }
  if (!done) {
    if (!out.empty() && !out.ends_with("\n\n")) out += "\n";
    out += "[user " + wanted + "]\n" + new_line + "\n";
  }
  return out;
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
  std::string hash = hash_password(password);
  if (hash.empty()) {
    std::fprintf(stderr, "station-host: the password cannot be hashed\n");
    return 1;
  }
  // Two operators setting passwords at once must not lose one of them.
  dos::FileLock lock;
  if (!lock.acquire_host_path((config_file + ".lock").c_str(), dos::LockSlot::Writer, 10000)) {
    std::fprintf(stderr, "station-host: %s.lock cannot be locked\n", config_file.c_str());
    return 1;
  }
  std::string text;
  if (!host_file::read_whole(config_file, text)) {
    std::fprintf(stderr, "station-host: %s cannot be read\n", config_file.c_str());
    return 1;
  }
  // The file keeps its mode; group and others never get to write it.
  unsigned mode = host_file::status_of(config_file).mode & 0755;
  if (!host_file::replace_whole(config_file, with_password(text, call, hash), mode ? mode : 0600)) {
    std::fprintf(stderr, "station-host: %s cannot be replaced\n", config_file.c_str());
    return 1;
  }
  std::fprintf(stderr, "Password of %s set in %s\n", base_call(call).c_str(), config_file.c_str());
  return 0;
}

}  // namespace host
