// The one-line field in which the operator edits a label.
#pragma once

#include <cstdint>

namespace sorvik {

// The operator's two questions of a run; F10 in the field clears both for the
// rest of the run.
struct OperatorFlags {
  bool ask_new = false;  // /NEW
  bool ask_all = false;  // /ALL
};

// Option bits, tested on every typed character in this order.
enum EditOption : unsigned {
  kEditUpperCase = 0x01,
  kEditLowerCase = 0x04,
  kEditDigitsOnly = 0x08,   // others beep and are dropped
  kEditLettersOnly = 0x10,  // '?', '@' and the letters; others beep
};

constexpr int kEditFieldMaxWidth = 99;

// Edits text in place in a field of width cells (1 to 99) whose first cell is
// at screen column, row (from 1), drawn in colour while editing.  text holds
// at most width characters in a buffer of at least width + 1 bytes.
//
// Enter: the text becomes the field's characters without leading and
// trailing blanks; returns its length.  Esc and F10: the text stays as it
// came in, padded with blanks to width characters; returns -1.  F10 also
// clears flags.  The saved window, text colour and cursor are restored, and
// the field is drawn once more in the text colour found at entry.
int edit_field(int column, int row, int width, char* text, unsigned options, uint8_t colour,
               OperatorFlags& flags);

}  // namespace sorvik
