// USRINFO.DAT, the settings the host writes before every run: the roots of
// the virtual drives (US=), the personal directory (PR=) and the privilege
// bits (SY=).  The module only reads it.
#pragma once

#include <cstdint>

#include "module/session.h"

namespace dos {
class TextFile;
}

namespace brimlo {

// The file is read in pieces of at most 79 characters (line end included),
// as fgets with an 80-byte buffer gives them; every piece counts as a line.
constexpr int kSettingsPieceSize = 80;

// Applies one piece: its first three characters choose the key (WO=, PR=,
// US=, SY=, tested in that order); other pieces are passed over.
void apply_settings_line(UserSettings& settings, const char* line);

// The reading loop: takes the open file, applies every piece, closes it.
void read_settings(dos::TextFile& file, UserSettings& settings);

// privileged (bit value 2) and dos_allowed (bit value 4) from sy_bits.
void derive_privileges(UserSettings& settings);

// A decimal number read as "%d" reads it (leading white space, optional
// sign, digits up to the first non-digit) into a 16-bit int, wrapping modulo
// 2^16 as the 16-bit original did, so no digit string can overflow.  False,
// with *value untouched, when there are no digits.
bool read_decimal16(const char* text, int16_t* value);

}  // namespace brimlo
