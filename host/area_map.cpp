/*
 * Turns a user's virtual path into the real DOS path behind it. make_area_map fixes the drive
 * roots, the personal root and the privilege once from the station settings; area_path then reads
 * that map for each path, filling real on success or refusal on failure. The checks work on the
 * text alone and never look at the disk.
 */
#include "host/area_map.h"

namespace host {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The personal root the module builds: drive and backslash added when PR=
// lacks them, a final backslash always; " ~ " names nothing at all.
std::string personal_root_of(const std::string& personal, int current_dos_drive) {
  if (personal.empty()) return " ~ ";
  std::string root;
  if (personal.size() < 2 || personal[1] != ':') {
    root += static_cast<char>('A' + current_dos_drive);
    root += ':';
    if (personal[0] != '\\') root += '\\';
  }
  root += personal;
  if (root.back() != '\\') root += '\\';
  return root;
}

// As DOS walks a path: ".." climbs, "." and empty pieces stay; climbing above
// the drive's root leaves the area.
bool stays_below_root(std::string_view rest) {
  int depth = 0;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view piece = rest.substr(start, end - start);
    if (piece == "..") {
      // A\..\..\B runs 1, 0, -1 and is refused at the second climb, though it goes down again
      // afterwards.
      if (--depth < 0) return false;
    } else if (!piece.empty() && piece != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace

AreaMap make_area_map(const StationConfig& config, int current_dos_drive) {
  AreaMap map;
  map.roots = config.areas;
  map.personal_root = personal_root_of(config.personal, current_dos_drive);
  map.privileged = (config.sy_bits & 2) != 0;
  return map;
}

bool area_path(const AreaMap& map, std::string_view virtual_path, std::string& real, std::string& refusal) {
  if (virtual_path.size() < 3 || virtual_path[1] != ':' || (virtual_path[2] != '\\' && virtual_path[2] != '/')) {
    refusal = "\"" + std::string(virtual_path) + "\" is not a path with a drive";
    return false;
  }
  const char letter = upper(virtual_path[0]);
  const std::string_view rest = virtual_path.substr(3);
  if (letter == 'P') {
    if (!map.privileged && !stays_below_root(rest)) {
      refusal = std::string(virtual_path) + " is outside your file areas";
      return false;
    }
    if (map.personal_root == " ~ ") {
      refusal = "there is no personal directory behind P: at this station";
      return false;
    }
    real = map.personal_root + std::string(rest);
    return true;
  }
  // A privileged path passes unchanged, ".." included, with no mapped drive needed.
  if (map.privileged) {
    real = std::string(virtual_path);
    return true;
  }
  // C: is slot 0; A: gives -2, which the range test refuses before roots is indexed.
  const int slot = letter - 'C';
  if (slot < 0 || slot >= static_cast<int>(map.roots.size()) || !stays_below_root(rest)) {
    refusal = std::string(virtual_path) + " is outside your file areas";
    return false;
  }
  // Nothing is put between the two, so each root must already end in a backslash.
  real = map.roots[slot] + std::string(rest);
  return true;
}

}  // namespace host
