#include "utility/edit_field.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/console.h"

namespace sorvik {
namespace {

using console::Cell;

constexpr uint8_t kBlank = ' ';

// Typed characters: printable ASCII and code page 437's accented letters and
// symbols.  Its box-drawing, Greek and mathematical characters (176 and up)
// are not taken, and say nothing.
constexpr int kFirstTyped = 32;
constexpr int kLastTyped = 175;

bool is_digit(int c) { return c >= 0x30 && c <= 0x39; }
bool is_letter_class(int c) { return (c >= 0x3F && c <= 0x5A) || (c >= 0x61 && c <= 0x7A); }

// The options in the order they are tested; false when the character is
// refused.
bool apply_options(unsigned options, int& c) {
  if ((options & kEditUpperCase) && c >= 0 && c < 0x80) c = ascii::upper(static_cast<char>(c));
  if ((options & kEditLowerCase) && c >= 0 && c < 0x80) c = ascii::lower(static_cast<char>(c));
  if ((options & kEditDigitsOnly) && !is_digit(c)) return false;
  if ((options & kEditLettersOnly) && !is_letter_class(c)) return false;
  return true;
}

// Each cell from position to w - 1 takes the character behind it; the last
// shown cell takes the hidden cell's, which stays where it is.
void close_up(Cell* cells, int position, int w) {
  for (int i = position; i < w; ++i) cells[i].character = cells[i + 1].character;
}

int last_non_blank(const Cell* cells, int w) {
  for (int i = w - 1; i >= 0; --i)
    if (cells[i].character != kBlank) return i;
  return -1;
}

}  // namespace

int edit_field(int column, int row, int width, char* text, unsigned options, uint8_t colour,
               OperatorFlags& flags) {
  const int w = width < 1 ? 1 : (width > kEditFieldMaxWidth ? kEditFieldMaxWidth : width);
  const console::TextInfo saved = console::read_window();

  int last = static_cast<int>(strnlen(text, static_cast<size_t>(w)));
  while (last > 0 && text[last - 1] == ' ') --last;

  Cell cells[kEditFieldMaxWidth + 1];
  for (int i = 0; i <= w; ++i) {
    cells[i] = Cell{i < last ? static_cast<uint8_t>(text[i]) : kBlank, colour};
    if (i >= last) text[i] = i < w ? ' ' : '\0';
  }

  int position = 0;
  bool insert = false;
  bool touched = false;
  bool accepted = false;

  // One column wider than the field, so that the cursor may stand on its
  // last cell without the window pushing it anywhere.
  const int window_right = column + w <= console::kColumns ? column + w : console::kColumns;
  console::set_window(column, row, window_right, row);

  for (;;) {
    console::put_cells(column, row, column + w - 1, row, cells);
    if (position >= w) position = w - 1;
    console::move_cursor(position + 1, 1);
    // The field is drawn over and over while the operator is idle; the
    // console's key poll sleeps between.
    if (!console::key_waiting()) continue;

    int k = console::read_key();
    if (k == console::key::kEnter) {
      accepted = true;
      break;
    }
    if (k == console::key::kEsc) break;
    if (k == console::key::kBackspace) {
      if (position > 0) close_up(cells, --position, w);
      continue;
    }
    if (k == 0) {
      const int scan = console::read_key();
      if (scan == console::key::kF10) {
        flags.ask_new = false;
        flags.ask_all = false;
        break;
      }
      switch (scan) {
        case console::key::kHome:
          position = 0;
          break;
        case console::key::kLeft:
          if (position == 0)
            console::beep();
          else
            --position;
          break;
        case console::key::kRight:
          touched = true;
          if (position == w - 1)
            console::beep();
          else
            ++position;
          break;
        case console::key::kEnd: {
          touched = true;
          const int l = last_non_blank(cells, w);
          position = l < 0 ? 0 : l;
          break;
        }
        case console::key::kIns:
          insert = !insert;
          if (insert)
            console::set_cursor_shape(5, 14);
          else
            console::normal_cursor();
          break;
        case console::key::kDel:
          close_up(cells, position, w);
          break;
        default:
          break;  // a key the field has no use for
      }
      continue;
    }
    if (k < kFirstTyped || k > kLastTyped) continue;

    // The first typed character replaces the proposal, even one that the
    // options then refuse.
    if (!touched) {
      for (int i = 0; i < w; ++i) cells[i].character = kBlank;
      touched = true;
    }
    int c = k;
    if (!apply_options(options, c)) {
      console::beep();
      continue;
    }
    if (insert)
      for (int i = w - 1; i >= position; --i) cells[i + 1].character = cells[i].character;
    cells[position].character = static_cast<uint8_t>(c);
    ++position;
  }

  int result = -1;
  if (accepted) {
    const int l = last_non_blank(cells, w);
    int f = 0;
    while (f <= l && cells[f].character == kBlank) ++f;
    int n = 0;
    for (int i = f; i <= l; ++i) text[n++] = static_cast<char>(cells[i].character);
    text[n] = '\0';
    result = n;
  }
  if (insert) console::normal_cursor();

  // Once more without the highlight: the text and blanks behind it, in the
  // colour that was current at entry.
  const int length = static_cast<int>(strnlen(text, static_cast<size_t>(w)));
  for (int i = 0; i < w; ++i)
    cells[i] = Cell{i < length ? static_cast<uint8_t>(text[i]) : kBlank, saved.attribute};
  console::put_cells(column, row, column + w - 1, row, cells);

  console::set_window(saved.left, saved.top, saved.right, saved.bottom);
  console::set_text_colour(saved.attribute);
  console::move_cursor(saved.cursor_x, saved.cursor_y);
  return result;
}

}  // namespace sorvik
