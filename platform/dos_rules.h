// The DOS rules that hold on every host: which names a DOS path can spell,
// how "." and ".." fold away, which entries a search attribute admits, and
// what a date and time word can hold.  The platform bodies (posix/, win32/)
// keep only what their system does differently around them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace dos {

// True for a name that a DOS path cannot spell: it holds '\', '/', ':', '*',
// '?', '"', '<', '>', '|' or a control byte (below 0x20, or 0x7F).
bool unspellable_name(std::string_view name);

// True for the base of a name (before any dot) that DOS opens as a device
// in every directory, in any letter case: CON, PRN, AUX, NUL, CLOCK$, COM1
// to COM9, LPT1 to LPT9.  NUL.TXT is the device NUL too.
bool device_name(std::string_view base);

// One entry of a drive table, as DOS_DRIVES and the station file's drives
// write it: "LETTER=DIRECTORY", blanks and tabs around the letter and the
// directory ignored, the letter in either case (given upper-cased).
enum class DriveEntryProblem { None, NotLetterEquals, NoDirectory, NoLetter };
DriveEntryProblem read_drive_entry(std::string_view entry, char& letter, std::string_view& directory);

// The entries of a drive table: the pieces between ';', trimmed of blanks
// and tabs; an empty one (";;", a closing ';') is only punctuation and left
// out.
std::vector<std::string_view> drive_table_entries(std::string_view table);

// Appends the components of a path (separated by '\' or '/') to `pieces` as
// DOS applies them: empty ones and "." dropped, ".." taking back the last
// piece and never climbing above the root.  Calling it first with a current
// directory and then with a relative path gives the absolute path's pieces.
void fold_path_components(std::string_view path, std::vector<std::string_view>& pieces);

// The search-attribute rule: an entry is found when each of its hidden,
// system and directory bits is asked for; read-only and archive never keep
// one out.
bool search_admits(uint8_t attributes, uint8_t search);

// The attribute byte of an entry whose host keeps DOS bits of its own
// (Windows), from those bits: a directory keeps only the directory, hidden
// and system bits, as one that DOS made has.  Windows sets read-only on a
// folder as a mark for its shell (and never enforces it) and archive at
// will; with them a directory would fail every test for exactly the
// directory bit, and sorvik would leave it out with all below it.
uint8_t dos_attributes_of_host_bits(uint32_t host_bits);

// A moment in local calendar time, as the host reports it.
struct LocalTime {
  int year = 1980;  // e.g. 2026
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

struct DosStamp {
  uint16_t date;  // day 0-4, month 5-8, years since 1980 9-15
  uint16_t time;  // two-second units 0-4, minutes 5-10, hours 11-15
};

// The date word counts years from 1980 in seven bits: earlier times show as
// the first moment it can hold, later ones as the last.
constexpr DosStamp kEarliestDosStamp = {(0 << 9) | (1 << 5) | 1, 0};
constexpr DosStamp kLatestDosStamp = {(127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | (58 / 2)};

DosStamp dos_stamp(const LocalTime& local);

// The moment a date and time word hold, as dos_stamp packed it: the seconds
// in two-second steps; fields out of range (a day 0, a month 13) come back
// as they stand, as DOS shows them.
constexpr LocalTime local_time_of(DosStamp stamp) {
  return {1980 + (stamp.date >> 9), (stamp.date >> 5) & 0x0F, stamp.date & 0x1F,
          stamp.time >> 11,         (stamp.time >> 5) & 0x3F, (stamp.time & 0x1F) * 2};
}

}  // namespace dos
