#include "module/virtual_path.h"

#include <algorithm>
#include <cstring>

#include "platform/ascii.h"
#include "platform/canonical_path.h"
#include "platform/dos_files.h"
#include "platform/wildcard.h"

namespace brimlo {

namespace {

// The remainder: what follows letter, colon and backslash.
const char* remainder_of(const char* virtual_path) {
  size_t length = std::strlen(virtual_path);
  return virtual_path + (length < 3 ? length : 3);
}

// Walks the pieces between '\' and '/' (DOS takes both) and tells whether
// ".." ever climbs above the start.
bool stays_below_start(const char* text) {
  int depth = 0;
  while (*text != '\0') {
    size_t length = std::strcspn(text, "\\/");
    if (length == 2 && text[0] == '.' && text[1] == '.') {
      if (--depth < 0) return false;
    } else if (!(length == 0 || (length == 1 && text[0] == '.'))) {
      ++depth;
    }
    text += length;
    if (*text != '\0') ++text;
  }
  return true;
}

}  // namespace

bool is_drive_root(const char* virtual_path) {
  return virtual_path[0] != '\0' && std::strcmp(virtual_path + 1, ":\\") == 0;
}

namespace {
constexpr const char* kNoRoot = " ~ ";  // names nothing that can exist
}  // namespace

bool has_personal_root(const Session& session) { return std::strcmp(session.personal_root, kNoRoot) != 0; }

void build_personal_root(Session& session, int current_dos_drive) {
  const char* value = session.settings.personal_dir;
  char* root = session.personal_root;
  if (value[0] == '\0') {
    std::strcpy(root, kNoRoot);
    return;
  }
  char text[kVirtualPathSize + 4];
  size_t length = 0;
  if (value[1] != ':') {
    text[length++] = static_cast<char>('A' + current_dos_drive);
    text[length++] = ':';
    if (value[0] != '\\') text[length++] = '\\';
  }
  size_t value_length = std::strlen(value);  // at most 69: the field's size
  std::memcpy(text + length, value, value_length);
  length += value_length;
  // No backslash after a colon the value brings itself ("E:HOME" stays
  // relative to E:'s directory) unless it is missing at the end.
  if (text[length - 1] != '\\') text[length++] = '\\';
  text[length] = '\0';
  // A root that does not fit is not cut into another directory: P: then
  // names nothing, as with an empty value.
  if (length > kVirtualPathSize - 1)
    std::strcpy(root, kNoRoot);
  else
    std::memcpy(root, text, length + 1);
}

bool drive_letter_valid(const Session& session, char letter) {
  // Taken as a signed 8-bit character: codes from 128 up are never drives.
  int index = static_cast<signed char>(letter) - 'C';
  if (index < 0) return false;
  if (index < session.settings.drive_count) return true;
  if (letter == 'P') return true;
  return session.settings.privileged;
}

bool path_confined(const Session& session, const char* virtual_path) {
  if (session.settings.privileged) return true;
  if (!drive_letter_valid(session, ascii::upper(virtual_path[0]))) return false;
  size_t length = std::strlen(virtual_path);
  // The pieces after letter and colon, and also the remainder as the real
  // path is built from it: "C:X..\" passes the first walk, but its
  // remainder "..\" would climb out of the root.
  return stays_below_start(virtual_path + (length < 2 ? length : 2)) &&
         stays_below_start(remainder_of(virtual_path));
}

bool AreaBounds::holds(const char* real_path) const {
  if (session_.settings.privileged) return true;
  if (!known_) {
    known_ = true;
    const UserSettings& settings = session_.settings;
    std::string place;
    for (int slot = 0; slot < std::min<int>(settings.drive_count, kDriveSlots); ++slot)
      if (dos::canonical_path(settings.drive_roots[slot], place)) places_.push_back(place);
    if (has_personal_root(session_) && dos::canonical_path(session_.personal_root, place)) places_.push_back(place);
  }
  // A search pattern names no place; the directory it searches does.
  std::string path(real_path);
  size_t last = path.find_last_of("\\/:");
  const size_t name_at = last == std::string::npos ? 0 : last + 1;
  if (dos::has_wildcards(std::string_view(path).substr(name_at))) path.erase(name_at);
  // A path that the platform cannot spell names nothing that a link could
  // lead out of; every file service fails on it as on a missing file.
  std::string place;
  if (!dos::host_path(path.c_str(), place)) return true;
  if (!dos::canonical_path(path.c_str(), place)) return false;
  for (const std::string& bound : places_)
    if (dos::place_within(place, bound)) return true;
  return false;
}

namespace {

// The real root behind a virtual path's letter and the part of the path
// that follows it; false for a letter that names no root of this user.
bool root_and_rest(const Session& session, const char* virtual_path, const char*& root, const char*& rest) {
  const UserSettings& settings = session.settings;
  // For a user who is not privileged the letter names a drive of the map,
  // so "p:" and "d:" typed in a path argument are the drives P: and D:.  A
  // privileged user's path is a real one, and only "P" itself is the
  // personal drive there.
  char letter = settings.privileged ? virtual_path[0] : ascii::upper(virtual_path[0]);
  rest = remainder_of(virtual_path);
  if (letter == 'P') {
    // Without a personal directory P: names nothing: no host path is formed
    // from the marker, which a relative lookup would find in the working
    // directory (" ~ GAMES").
    if (!has_personal_root(session)) return false;
    root = session.personal_root;
  } else if (settings.privileged) {
    root = "";
    rest = virtual_path;
  } else {
    // A letter without a root resolves to nothing, never to the module's
    // own working directory, which holds the settings and the state files.
    int index = letter - 'C';
    if (index < 0 || index >= settings.drive_count || index >= kDriveSlots) return false;
    root = settings.drive_roots[index];
  }
  return true;
}

// The real DOS path that the drive map gives a virtual path, links not yet
// looked at.
bool form_real_path(const Session& session, const char* virtual_path, char* out) {
  const char* root;
  const char* rest;
  if (!path_confined(session, virtual_path) || !root_and_rest(session, virtual_path, root, rest)) return false;
  size_t root_length = std::strlen(root), rest_length = std::strlen(rest);
  if (root_length + rest_length > kRealPathSize - 1) return false;
  std::memcpy(out, root, root_length);
  std::memcpy(out + root_length, rest, rest_length + 1);
  return true;
}

}  // namespace

bool resolve_virtual_path(const Session& session, const char* virtual_path, char* out) {
  if (!form_real_path(session, virtual_path, out)) return false;
  return session.settings.privileged || AreaBounds(session).holds(out);
}

bool host_may_follow(const Session& session, const char* virtual_path) {
  if (session.settings.privileged) return true;
  char real[kRealPathSize];
  if (!form_real_path(session, virtual_path, real)) return true;
  return AreaBounds(session).holds(real);
}

bool apply_path_argument(Session& session, const char* argument) {
  const char* current = session.virtual_path;
  const char* head;  // what comes before the argument
  size_t head_length;
  if (argument[0] != '\0' && argument[1] == ':') {
    head = "", head_length = 0;  // a drive-qualified argument is the whole path
  } else if (argument[0] == '\\') {
    head = current, head_length = std::min<size_t>(2, std::strlen(current));
  } else {
    head = current, head_length = std::strlen(current);
  }
  size_t argument_length = std::strlen(argument);
  if (head_length + argument_length > kVirtualPathSize - 1) return false;
  char candidate[kVirtualPathSize];
  std::memcpy(candidate, head, head_length);
  std::memcpy(candidate + head_length, argument, argument_length + 1);
  if (!path_confined(session, candidate)) return false;
  std::memcpy(session.virtual_path, candidate, head_length + argument_length + 1);
  return true;
}

bool target_exists(const Session& session, const char* virtual_path) {
  if (is_drive_root(virtual_path)) return true;
  char real[kRealPathSize];
  if (!resolve_virtual_path(session, virtual_path, real)) return false;
  size_t length = std::strlen(real);
  if (length == 0) return false;
  real[length - 1] = '\0';  // the trailing backslash
  uint8_t attributes;
  return dos::get_attributes(real, &attributes);
}

void set_working_directory(const char* real_path) {
  while (*real_path == ' ') ++real_path;
  if (real_path[0] != '\0' && real_path[1] == ':') {
    // Failures are passed over: the caller goes on where DOS then is.
    dos::select_drive(ascii::upper(real_path[0]) - 'A');
    real_path += 2;
  }
  char directory[kRealPathSize];
  const char* last = std::strrchr(real_path, '\\');
  size_t length = last ? static_cast<size_t>(last - real_path) : 0;  // last backslash dropped
  if (length > sizeof directory - 1) return;
  if (length == 0) {
    std::strcpy(directory, "\\");
  } else {
    std::memcpy(directory, real_path, length);
    directory[length] = '\0';
  }
  dos::change_directory(directory);
}

}  // namespace brimlo
