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

bool is_digit(int character) { return character >= 0x30 && character <= 0x39; }
bool is_letter_class(int character) {
  return (character >= 0x3F && character <= 0x5A) || (character >= 0x61 && character <= 0x7A);
}

// The options in the order they are tested; false when the character is
// refused.
bool apply_options(unsigned options, int& character) {
  const bool ascii_byte = character >= 0 && character < 0x80;
  if ((options & kEditUpperCase) && ascii_byte) character = ascii::upper(static_cast<char>(character));
  if ((options & kEditLowerCase) && ascii_byte) character = ascii::lower(static_cast<char>(character));
  if ((options & kEditDigitsOnly) && !is_digit(character)) return false;
  if ((options & kEditLettersOnly) && !is_letter_class(character)) return false;
  return true;
}

// Each cell from position to width - 1 takes the character behind it; the
// last shown cell takes the hidden cell's, which stays where it is.
void close_up(Cell* cells, int position, int width) {
  for (int i = position; i < width; ++i) cells[i].character = cells[i + 1].character;
}

int last_non_blank(const Cell* cells, int width) {
  for (int i = width - 1; i >= 0; --i)
    if (cells[i].character != kBlank) return i;
  return -1;
}

// The field while it is edited: one cell beyond the width, so that an
// insert or a close-up always has a cell to move into or take from.
struct Field {
  int width = 1;
  Cell cells[kEditFieldMaxWidth + 1];
  int position = 0;
  bool insert = false;
  bool touched = false;  // typing no longer replaces the proposal
};

enum class Outcome { Editing, Accepted, Abandoned };

// The proposal in the cells, trailing blanks dropped; text is padded with
// blanks to the width, as it is left when the edit is abandoned.
void load_proposal(Field& field, char* text, uint8_t colour) {
  const int width = field.width;
  int last = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
  while (last > 0 && text[last - 1] == ' ') --last;
  for (int i = 0; i <= width; ++i) {
    field.cells[i] = Cell{i < last ? static_cast<uint8_t>(text[i]) : kBlank, colour};
    if (i >= last) text[i] = i < width ? ' ' : '\0';
  }
}

void toggle_insert(Field& field) {
  field.insert = !field.insert;
  if (field.insert)
    console::set_cursor_shape(5, 14);
  else
    console::normal_cursor();
}

// The keys that arrive as a zero followed by a scan code.
Outcome extended_key(Field& field, int scan, OperatorFlags& flags) {
  const int width = field.width;
  switch (scan) {
    case console::key::kF10:
      flags.ask_new = false;
      flags.ask_all = false;
      return Outcome::Abandoned;
    case console::key::kHome:
      field.position = 0;
      break;
    case console::key::kLeft:
      if (field.position == 0)
        console::beep();
      else
        --field.position;
      break;
    case console::key::kRight:
      field.touched = true;
      if (field.position == width - 1)
        console::beep();
      else
        ++field.position;
      break;
    case console::key::kEnd: {
      field.touched = true;
      const int last = last_non_blank(field.cells, width);
      field.position = last < 0 ? 0 : last;
      break;
    }
    case console::key::kIns:
      toggle_insert(field);
      break;
    case console::key::kDel:
      close_up(field.cells, field.position, width);
      break;
    default:
      break;  // a key the field has no use for
  }
  return Outcome::Editing;
}

void typed_character(Field& field, int key, unsigned options) {
  // The first typed character replaces the proposal, even one that the
  // options then refuse.
  if (!field.touched) {
    for (int i = 0; i < field.width; ++i) field.cells[i].character = kBlank;
    field.touched = true;
  }
  int character = key;
  if (!apply_options(options, character)) {
    console::beep();
    return;
  }
  if (field.insert)
    for (int i = field.width - 1; i >= field.position; --i) field.cells[i + 1].character = field.cells[i].character;
  field.cells[field.position].character = static_cast<uint8_t>(character);
  ++field.position;
}

Outcome handle_key(Field& field, int key, unsigned options, OperatorFlags& flags) {
  if (key == console::key::kEnter) return Outcome::Accepted;
  if (key == console::key::kEsc) return Outcome::Abandoned;
  if (key == console::key::kBackspace) {
    if (field.position > 0) close_up(field.cells, --field.position, field.width);
  } else if (key == 0) {
    return extended_key(field, console::read_key(), flags);
  } else if (key >= kFirstTyped && key <= kLastTyped) {
    typed_character(field, key, options);
  }
  return Outcome::Editing;
}

// The accepted text: the field's characters without leading and trailing
// blanks.  Gives its length.
int take_text(const Field& field, char* text) {
  const int last = last_non_blank(field.cells, field.width);
  int first = 0;
  while (first <= last && field.cells[first].character == kBlank) ++first;
  int length = 0;
  for (int i = first; i <= last; ++i) text[length++] = static_cast<char>(field.cells[i].character);
  text[length] = '\0';
  return length;
}

// Once more without the highlight: the text and blanks behind it, in the
// colour that was current at entry.
void draw_plain(int column, int row, int width, const char* text, uint8_t colour) {
  Cell cells[kEditFieldMaxWidth];
  const int length = static_cast<int>(strnlen(text, static_cast<size_t>(width)));
  for (int i = 0; i < width; ++i) cells[i] = Cell{i < length ? static_cast<uint8_t>(text[i]) : kBlank, colour};
  console::put_cells(column, row, column + width - 1, row, cells);
}

}  // namespace

int edit_field(int column, int row, int asked_width, char* text, unsigned options, uint8_t colour,
               OperatorFlags& flags) {
  Field field;
  field.width = asked_width < 1 ? 1 : (asked_width > kEditFieldMaxWidth ? kEditFieldMaxWidth : asked_width);
  const int width = field.width;
  const console::TextInfo saved = console::read_window();
  load_proposal(field, text, colour);

  // One column wider than the field, so that the cursor may stand on its
  // last cell without the window pushing it anywhere.
  const int window_right = column + width <= console::kColumns ? column + width : console::kColumns;
  console::set_window(column, row, window_right, row);

  Outcome outcome = Outcome::Editing;
  while (outcome == Outcome::Editing) {
    console::put_cells(column, row, column + width - 1, row, field.cells);
    if (field.position >= width) field.position = width - 1;
    console::move_cursor(field.position + 1, 1);
    // The field is drawn over and over while the operator is idle; the
    // console's key poll sleeps between.
    if (console::key_waiting()) outcome = handle_key(field, console::read_key(), options, flags);
  }

  int result = outcome == Outcome::Accepted ? take_text(field, text) : -1;
  if (field.insert) console::normal_cursor();
  draw_plain(column, row, width, text, saved.attribute);
  console::set_window(saved.left, saved.top, saved.right, saved.bottom);
  console::set_text_colour(saved.attribute);
  console::move_cursor(saved.cursor_x, saved.cursor_y);
  return result;
}

}  // namespace sorvik
