#include "platform/dos_rules.h"

#include "platform/ascii.h"
#include "platform/dos_files.h"

namespace dos {

bool unspellable_name(std::string_view name) {
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return true;
    switch (c) {
      case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
      default:
        break;
    }
  }
  return false;
}

bool device_name(std::string_view base) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view device : kDevices)
    if (ascii::equal_ignoring_case(base, device)) return true;
  return base.size() == 4 &&
         (ascii::starts_with_ignoring_case(base, "COM") || ascii::starts_with_ignoring_case(base, "LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

DriveEntryProblem read_drive_entry(std::string_view entry, char& letter, std::string_view& directory) {
  size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return DriveEntryProblem::NotLetterEquals;
  std::string_view written = ascii::trim(entry.substr(0, eq));
  directory = ascii::trim(entry.substr(eq + 1));
  if (written.size() != 1) return DriveEntryProblem::NotLetterEquals;
  if (directory.empty()) return DriveEntryProblem::NoDirectory;
  letter = ascii::upper(written[0]);
  if (letter < 'A' || letter > 'Z') return DriveEntryProblem::NoLetter;
  return DriveEntryProblem::None;
}

std::vector<std::string_view> drive_table_entries(std::string_view table) {
  std::vector<std::string_view> entries;
  for (;;) {
    size_t semicolon = table.find(';');
    std::string_view entry = ascii::trim(table.substr(0, semicolon));
    if (!entry.empty()) entries.push_back(entry);
    if (semicolon == std::string_view::npos) return entries;
    table.remove_prefix(semicolon + 1);
  }
}

// The pieces are views into path, so its text must outlive them. After \FILES\GAMES, folding
// ..\NEWS pops GAMES and leaves FILES, NEWS.
void fold_path_components(std::string_view path, std::vector<std::string_view>& pieces) {
  size_t i = 0;
  while (i <= path.size()) {
    size_t end = i;
    while (end < path.size() && path[end] != '\\' && path[end] != '/') ++end;
    std::string_view piece = path.substr(i, end - i);
    i = end + 1;
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!pieces.empty()) pieces.pop_back();
      continue;
    }
    pieces.push_back(piece);
  }
}

bool search_admits(uint8_t attributes, uint8_t search) {
  constexpr uint8_t kSelective = kAttrHidden | kAttrSystem | kAttrDirectory;
  // What remains are selective bits the search did not ask for: a hidden directory, 0x12, searched
  // with 0x10 leaves 0x02 and is kept out.
  return (attributes & kSelective & ~search) == 0;
}

uint8_t dos_attributes_of_host_bits(uint32_t host_bits) {
  uint8_t bits = static_cast<uint8_t>(host_bits & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory |
                                                   kAttrArchive));
  if (bits & kAttrDirectory) bits &= kAttrDirectory | kAttrHidden | kAttrSystem;
  return bits;
}

DosStamp dos_stamp(const LocalTime& local) {
  if (local.year < 1980) return kEarliestDosStamp;
  if (local.year > 2107) return kLatestDosStamp;
  uint16_t date = static_cast<uint16_t>(((local.year - 1980) << 9) | (local.month << 5) | local.day);
  // Seconds are stored halved, so 59 becomes 29 and reads back as 58.
  uint16_t time = static_cast<uint16_t>((local.hour << 11) | (local.minute << 5) | (local.second / 2));
  return {date, time};
}

}  // namespace dos
