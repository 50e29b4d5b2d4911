// Text from elsewhere made into a label: one line that LIST can show on a
// packet terminal.  An uploader's line, an archive's FILE_ID.DIZ and an old
// system's description file all pass through here.
#pragma once

#include <string>
#include <string_view>

namespace labels {

enum class Art {
  Kept,     // the text is the person's own: every printable byte stays
  Dropped,  // shades, boxes and blocks of code page 437 (0xB0-0xDF), 0xFE
            // and 0xFF are drawing, not words; they and the blanks between
            // words shrink to single blanks
};

// The line cleaned: control bytes (tab becomes a blank) and terminal control
// sequences (ESC [ ... final byte) left out, blanks
// trimmed at both ends, cut to 39 characters and trimmed again.  Empty when
// nothing is left.
std::string label_from_line(std::string_view line, Art art);

// The first line of a text that gives a label (lines end in CR, LF or CR
// LF; a ^Z ends the text); empty when none does.
std::string label_from_text(std::string_view text, Art art);

}  // namespace labels
