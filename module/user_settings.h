// USRINFO.DAT, the settings the host writes before every run: the roots of
// the virtual drives (US=), the personal directory (PR=) and the privilege
// bits (SY=).  The module only reads it; its writer is here too, so that
// both sides keep to one layout and one set of limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "module/session.h"
#include "platform/ascii.h"

namespace dos {
class TextFile;
}

namespace brimlo {

// The file is read in pieces of at most 79 characters (line end included),
// as fgets with an 80-byte buffer gives them; every piece counts as a line.
constexpr int kSettingsPieceSize = 80;

// What a host may write so that nothing is passed over: a line of 78
// characters before its line end, a personal directory of 69, a root of 80,
// five roots.
constexpr size_t kSettingsLineLimit = kSettingsPieceSize - 2;
constexpr size_t kPersonalDirLimit = kVirtualPathSize - 1;
constexpr size_t kDriveRootLimit = kDriveRootSize - 1;
constexpr size_t kDriveRootCount = kDriveSlots;

// The file as a host writes it: PR=, US= with the roots between blanks, SY=,
// each line ended by CR LF.
std::string settings_text(std::string_view personal_dir, const std::vector<std::string>& drive_roots,
                          int sy_bits);

// Why a piece was passed over, for the operator: what the host wrote there
// cannot be a setting, and the user would silently get less than intended.
enum class SettingsLineProblem {
  None,          // taken (or a WO= line, recognised and not used)
  Empty,         // nothing before the line end
  NotASetting,   // none of the keys
  NoValue,       // SY= without a number
  ValueTooLong,  // a PR= or US= word longer than its field
};

// Applies one piece: its first three characters choose the key (WO=, PR=,
// US=, SY=, tested in that order); other pieces are passed over.
SettingsLineProblem apply_settings_line(UserSettings& settings, const char* line);

// The reading loop: takes the open file, applies every piece, closes it.
// Each piece passed over, and each line longer than a piece, is reported as
// one line on warnings (the operator's standard error; nullptr: nowhere),
// naming the line and its text.  What is applied never depends on it.
void read_settings(dos::TextFile& file, UserSettings& settings, std::FILE* warnings = nullptr);

// privileged (bit value 2) and dos_allowed (bit value 4) from sy_bits.
void derive_privileges(UserSettings& settings);

// The continuation number and SY= are read as "%d" reads them
// (platform/ascii.h).
using ascii::read_decimal16;

}  // namespace brimlo
