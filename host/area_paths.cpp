/*
 * Turns a directive's virtual path into a real DOS path and the host file behind it, and reduces
 * or tests file names for DOS. make_area_paths fills a session from a user's profile, and
 * area_file resolves paths against that session, so the session has to be built first. The name
 * functions need no session: is_plain_dos_name accepts a name when plain_dos_name would change
 * nothing but its letter case.
 */
#include "host/area_paths.h"

#include <cstring>

#include "labels/label_file.h"
#include "module/user_settings.h"
#include "module/virtual_path.h"
#include "platform/dos_files.h"
#include "platform/dos_rules.h"

#include "platform/ascii.h"

namespace host {

namespace {

void copy_field(char* field, size_t size, const std::string& value) {
  std::strncpy(field, value.c_str(), size - 1);
  field[size - 1] = '\0';
}


// Bytes a plain 8.3 name may hold: what any DOS path can spell, less the
// blank and the separators of the command line and of old-style names.  The
// upper half stays, as the station's code page spells it.
bool dos_name_byte(unsigned char c) {
  const char byte = static_cast<char>(c);
  if (dos::unspellable_name(std::string_view(&byte, 1)) || c == ' ') return false;
  // strchr also matches the zero that ends its list, so a zero byte that gets this far is refused
  // too.
  return std::strchr("+=;,[]", c) == nullptr;
}

}  // namespace

std::string label_file_of(const StationConfig& config) {
  std::string dos_path;
  // The full DOS path holds wherever the current directory is; the bare name, returned when the
  // mapping fails, depends on it.
  if (dos::dos_path_of_host_file((config.pg + "/" + labels::kLabelFileName).c_str(), dos_path)) return dos_path;
  return labels::kLabelFileName;
}

AreaPaths make_area_paths(const UserProfile& profile) {
  AreaPaths paths;
  brimlo::UserSettings& s = paths.session.settings;
  copy_field(s.personal_dir, sizeof s.personal_dir, profile.personal);
  for (size_t i = 0; i < profile.areas.size() && i < brimlo::kDriveSlots; ++i)
    copy_field(s.drive_roots[i], sizeof s.drive_roots[i], profile.areas[i]);
  s.drive_count = static_cast<int16_t>(profile.areas.size());
  s.sy_bits = static_cast<int16_t>(profile.privileges);
  brimlo::build_personal_root(paths.session, dos::current_drive());
  brimlo::derive_privileges(s);
  return paths;
}

bool area_file(const AreaPaths& paths, std::string_view virtual_path, AreaFile& file, std::string& reason) {
  if (virtual_path.size() >= brimlo::kRealPathSize) {
    reason = "path too long";
    return false;
  }
  char real[brimlo::kRealPathSize];
  const std::string text(virtual_path);
  if (!brimlo::resolve_virtual_path(paths.session, text.c_str(), real)) {
    reason = "no such drive or path";
    return false;
  }
  file.dos_path = real;
  if (!dos::host_path(real, file.host_path)) {
    reason = "no such drive";
    return false;
  }
  size_t slash = file.dos_path.find_last_of('\\');
  // Without a backslash only the two characters of the drive are cut, so C:A.TXT gives A.TXT.
  file.dos_name = slash == std::string::npos ? file.dos_path.substr(2) : file.dos_path.substr(slash + 1);
  return true;
}

// From "C:\docs\my.long file.text" the part after the last backslash is kept, its inner dot and
// blank go, the base stops at eight characters and the extension at three: MYLONGFI.TEX.
std::string plain_dos_name(std::string_view header_name) {
  // Only the last component counts, after either separator or a drive.
  size_t cut = header_name.find_last_of("\\/:");
  std::string_view name = cut == std::string_view::npos ? header_name : header_name.substr(cut + 1);
  std::string base, extension;
  bool in_extension = false;
  size_t last_dot = name.find_last_of('.');
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (i == last_dot && !base.empty()) in_extension = true;
      continue;  // leading dots and inner ones go: no hidden names, no ".."
    }
    if (!dos_name_byte(c)) continue;
    std::string& part = in_extension ? extension : base;
    if (part.size() < (in_extension ? 3u : 8u)) part += ascii::upper(static_cast<char>(c));
  }
  if (base.empty()) return {};
  std::string dos = base;
  if (!extension.empty()) dos += "." + extension;
  // Tested on the base alone, so CON.TXT is refused like CON.
  if (dos::device_name(base)) return {};
  return dos;
}

bool is_plain_dos_name(std::string_view name) {
  const std::string plain = plain_dos_name(name);
  return !plain.empty() && plain == ascii::upper_case(name);
}

}  // namespace host
