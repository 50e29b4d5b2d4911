/*
 * Runs sorvik::edit_field on scripted keys and checks the text it writes back, its result, the
 * beeps and what it draws. Keys are queued before each call, because the editor goes on reading
 * until Enter, Esc or F10 ends it. The table covers the editing rules; the single tests after it
 * cover flags, drawing, cursor and redraws, two of them through the on_read_key hook, which looks
 * at the screen in the middle of an edit. Positions passed to edit_field count from 1, those of
 * peek_cell and row_text from 0: column 12, row 6 is cell (11, 5).
 */
#include "utility/edit_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/console_fixture.h"
#include "tests/support/named_cases.h"

using console::Cell;
using console::peek_cell;

namespace {

// Keys of a case: character codes as they are, scan-code keys marked.
constexpr int kScanKey = 0x1000;
constexpr int F10 = kScanKey | console::key::kF10;
constexpr int Home = kScanKey | console::key::kHome;
constexpr int Left = kScanKey | console::key::kLeft;
constexpr int Right = kScanKey | console::key::kRight;
constexpr int End = kScanKey | console::key::kEnd;
constexpr int Ins = kScanKey | console::key::kIns;
constexpr int Del = kScanKey | console::key::kDel;
constexpr int Up = kScanKey | console::key::kUp;
constexpr int F1 = kScanKey | console::key::kF1;
constexpr int Enter = console::key::kEnter;
constexpr int Esc = console::key::kEsc;
constexpr int Bksp = console::key::kBackspace;

// After Enter, result is the length of the trimmed text. After Esc or F10 it is -1, and text_out
// is the incoming text cut or blank-padded to width.
struct FieldCase {
  const char* name;
  int width;
  unsigned options;
  const char* text_in;
  std::vector<int> keys;
  const char* text_out;
  int result;
  int beeps;
};

void load(console::ScriptBackend& script, const std::vector<int>& keys) {
  for (int k : keys) {
    // The mark lies above the 8-bit codes, so a scan key cannot be mistaken for a character: Right
    // is 0x104D here, while a typed 'M' is 0x4D.
    if (k & kScanKey)
      script.scan(k & 0xFF);
    else
      script.code(k);
  }
}

// A first typed character empties the field unless Right or End came before it; Left, Home, Ins,
// Del and Backspace do not count. One hidden cell behind the field catches what an insert pushes
// out. With "abcde" in 5 cells, inserting X at the start gives "Xabcd" with e hidden. Del then
// closes up to "Xbcde", but the hidden e stays, so a second Del gives "Xcdee". The case options
// apply before the filters: with 0x11, 'q' becomes 'Q' and then passes as a letter.
const FieldCase kCases[] = {
    {"EnterAtOnceTrimsBothEnds", 12, 0, "  two words ", {Enter}, "two words", 9, 0},
    {"FirstCharacterEmptiesTheField", 10, 0, "proposal", {'x', Enter}, "x", 1, 0},
    {"RightBeforeTypingKeepsTheProposal", 10, 0, "abc", {Right, 'X', Enter}, "aXc", 3, 0},
    {"EndGoesOntoTheLastNonBlank", 10, 0, "abc", {End, 'X', Enter}, "abX", 3, 0},
    {"EndThenTypingAppends", 10, 0, "abc", {End, Right, 'd', Enter}, "abcd", 4, 0},
    {"BackspaceDoesNotTouch", 10, 0, "abc", {Bksp, 'x', Enter}, "x", 1, 0},
    {"DelDoesNotTouch", 10, 0, "abc", {Del, 'x', Enter}, "x", 1, 0},
    {"LeftDoesNotTouchAndBeepsAtZero", 10, 0, "abc", {Left, 'x', Enter}, "x", 1, 1},
    {"HomeDoesNotTouch", 10, 0, "abc", {Home, 'x', Enter}, "x", 1, 0},
    {"InsDoesNotTouch", 10, 0, "abc", {Ins, 'x', Enter}, "x", 1, 0},
    {"DelBeforeTypingTakesOutACharacter", 10, 0, "abc", {Del, Enter}, "bc", 2, 0},
    {"GapTypedAfterRightStays", 10, 0, "", {'a', 'b', Right, 'c', Enter}, "ab c", 4, 0},
    {"EscAfterEditingPadsTheTextAsItCame", 10, 0, "abc", {'x', 'y', Bksp, Esc}, "abc       ", -1, 0},
    {"F10AfterEditingPadsTheTextAsItCame", 10, 0, "ab  ", {Right, 'Q', F10}, "ab        ", -1, 0},
    {"EscOnEmptyTextGivesBlanks", 4, 0, "", {Esc}, "    ", -1, 0},
    {"AllBlankAcceptedIsEmpty", 10, 0, "      ", {Enter}, "", 0, 0},
    {"EndOnAllBlankStandsOnFirstCell", 10, 0, "   ", {End, 'x', 'y', Enter}, "xy", 2, 0},
    {"TypingAtLastCellOverwritesIt", 3, 0, "", {'a', 'b', 'c', 'd', 'e', Enter}, "abe", 3, 0},
    {"RightAtLastCellBeeps", 3, 0, "", {'a', 'b', 'c', Right, Enter}, "abc", 3, 1},
    {"RightWalksToLastCellOnly", 3, 0, "abc", {Right, Right, Right, Right, 'Z', Enter}, "abZ", 3, 2},
    {"InsertShiftsRight", 10, 0, "abc", {Right, Ins, 'X', Enter}, "aXbc", 4, 0},
    {"InsertTwiceIsOverwriteAgain", 10, 0, "abc", {Right, Ins, Ins, 'X', Enter}, "aXc", 3, 0},
    {"InsertPushesLastIntoHiddenCell", 5, 0, "abcde", {End, Home, Ins, 'X', Enter}, "Xabcd", 5, 0},
    {"BackspaceBringsHiddenCellBack", 5, 0, "abcde", {End, Home, Ins, 'X', Bksp, Enter}, "abcde", 5, 0},
    {"DelBringsHiddenCellBackAndItStays", 5, 0, "abcde", {End, Home, Ins, 'X', Del, Del, Enter}, "Xcdee", 5, 0},
    {"BackspaceAtZeroDoesNothing", 10, 0, "abc", {Right, Left, Bksp, Enter}, "abc", 3, 0},
    {"BackspaceClosesUp", 10, 0, "abcd", {End, Bksp, Enter}, "abd", 3, 0},
    {"LeftAndHomeAfterTyping", 10, 0, "", {'a', 'b', 'c', Left, Left, 'X', Home, 'Y', Enter}, "YXc", 3, 0},
    {"HighCodesIgnoredSilentlyWithoutTouching", 10, 0, "abc", {176, 219, 255, Enter}, "abc", 3, 0},
    {"Codes128To175Taken", 10, 0, "abc", {0x80, 0x82, 0xAF, Enter}, "\x80\x82\xAF", 3, 0},
    {"ControlCodesAndOtherScanKeysIgnored", 10, 0, " abc ", {9, 1, 31, Up, F1, Enter}, "abc", 3, 0},
    {"UpperCaseOption", 10, 0x01, "", {'a', 'B', '1', Enter}, "AB1", 3, 0},
    {"LowerCaseOption", 10, 0x04, "", {'A', 'b', 0x8E, Enter}, "ab\x8E", 3, 0},
    {"UpperThenLowerLeavesLower", 10, 0x05, "", {'a', 'B', Enter}, "ab", 2, 0},
    {"DigitsOnlyBeepsAndDrops", 10, 0x08, "", {'1', 'a', '2', ' ', Enter}, "12", 2, 2},
    {"LettersOnlyTakesQuestionAtAndLetters", 10, 0x10, "", {'a', '1', '?', '@', '[', 'Z', '`', 'z', Enter}, "a?@Zz", 5, 3},
    {"UpperCaseBeforeLettersOnly", 10, 0x11, "", {'q', Enter}, "Q", 1, 0},
    {"RefusedFirstCharacterStillEmpties", 10, 0x08, "abc", {'x', Enter}, "", 0, 1},
    {"WidthOneField", 1, 0, "a", {Right, 'b', 'c', Enter}, "c", 1, 1},
    {"TextLongerThanFieldIsCut", 3, 0, "abcdef", {Esc}, "abc", -1, 0},
};

// Joins the scripted console to a table row, so that each row runs as a test of its own.
class EditFieldCases : public ConsoleTest, public ::testing::WithParamInterface<FieldCase> {};
// The case's name in test listings, not its bytes.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

TEST_P(EditFieldCases, TextAndResult) {
  const FieldCase& c = GetParam();
  load(*script, c.keys);
  // Edited in place: a refused field comes back padded to its full width, so the buffer needs
  // width + 1 bytes even when the text is short.
  char text[128];
  std::strcpy(text, c.text_in);
  // Not checked here; the F10 test below looks at the flags.
  sorvik::OperatorFlags flags;
  const int result = sorvik::edit_field(12, 6, c.width, text, c.options, 0x5F, flags);
  EXPECT_EQ(std::string(text), c.text_out);
  EXPECT_EQ(result, c.result);
  // Tells codes that are ignored silently from those refused with a beep, which can leave the same
  // text behind.
  EXPECT_EQ(script->beeps(), c.beeps);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldCases, ::testing::ValuesIn(kCases),
                         CaseName());

using EditField = ConsoleTest;

// One buffer goes through three edits in a row. Enter leaves "label", Esc pads it to 39
// characters, and F10 gets the padded text and must return it unchanged.
TEST_F(EditField, F10ClearsBothFlagsAndNothingElseDoes) {
  char text[40] = "label";
  // Both start out true, as a flag that was already false could not show that F10 clears it.
  sorvik::OperatorFlags flags{true, true};
  script->code(Enter);
  sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  script->code(Esc);
  sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  EXPECT_TRUE(flags.ask_new);
  EXPECT_TRUE(flags.ask_all);
  // Queued only after the flags were checked, so that the checks above cover Enter and Esc alone.
  script->scan(console::key::kF10);
  EXPECT_EQ(sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags), -1);
  EXPECT_FALSE(flags.ask_new);
  EXPECT_FALSE(flags.ask_all);
  EXPECT_EQ(std::string(text), "label" + std::string(34, ' '));
}

// The field as the utility places it: column 12, row 6, 39 cells in 0x5F,
// inside the display area's window.
TEST_F(EditField, DrawsInItsColourThenLeavesTheTextInTheEntryColour) {
  // The field's position counts from the screen's corner, not from this window's. Window, colour
  // and cursor get unusual values here so that the checks at the end can tell whether they were
  // put back.
  console::set_window(4, 4, 77, 7);
  console::set_text_colour(0x1F);
  console::clear_window();
  console::move_cursor(3, 2);
  console::poke_cell(50, 5, '#', 0x1F);  // just behind the field: the hidden cell is never shown

  std::vector<Cell> while_editing;
  console::TextInfo window_while_editing;
  script->on_read_key = [&] {
    // Only the first read is recorded: the field as drawn before any key has acted.
    if (!while_editing.empty()) return;
    // Forty cells, the field's 39 and the '#' behind it, so index i is screen column 11 + i.
    for (int x = 11; x <= 50; ++x) while_editing.push_back(peek_cell(x, 5));
    window_while_editing = console::read_window();
  };
  // Right keeps the proposal and moves to the second cell, where X replaces a blank: "  old"
  // becomes " Xold". Enter trims that to "Xold", hence the result 4.
  script->scan(console::key::kRight).text("X").code(Enter);
  char text[40] = "  old";
  sorvik::OperatorFlags flags;
  EXPECT_EQ(sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags), 4);
  EXPECT_STREQ(text, "Xold");

  ASSERT_EQ(while_editing.size(), 40u);
  EXPECT_EQ(while_editing[0], (Cell{' ', 0x5F}));
  EXPECT_EQ(while_editing[2], (Cell{'o', 0x5F}));
  EXPECT_EQ(while_editing[38], (Cell{' ', 0x5F}));
  EXPECT_EQ(while_editing[39], (Cell{'#', 0x1F}));
  EXPECT_EQ(window_while_editing.left, 12);
  // One column more than the field: 12 to 51 makes 40 columns for 39 cells.
  EXPECT_EQ(window_while_editing.right, 51);
  EXPECT_EQ(window_while_editing.top, 6);
  EXPECT_EQ(window_while_editing.bottom, 6);

  // 4 characters, 35 blanks and the untouched '#' make up the 40 cells read.
  EXPECT_EQ(row_text(5, 11, 50), "Xold" + std::string(35, ' ') + "#");
  EXPECT_EQ(peek_cell(11, 5).attribute, 0x1F);
  // The field's last cell, a blank: the entry colour must reach the whole width, not just the
  // text.
  EXPECT_EQ(peek_cell(49, 5).attribute, 0x1F);
  const console::TextInfo after = console::read_window();
  EXPECT_EQ(after.left, 4);
  EXPECT_EQ(after.top, 4);
  EXPECT_EQ(after.right, 77);
  EXPECT_EQ(after.bottom, 7);
  EXPECT_EQ(after.attribute, 0x1F);
  // Counted within the restored window, as it was set before the edit.
  EXPECT_EQ(after.cursor_x, 3);
  EXPECT_EQ(after.cursor_y, 2);
}

// The typed "new" has already replaced "old" on the screen when Esc comes, so the old text must be
// drawn again, not just put back in the buffer.
TEST_F(EditField, RefusedFieldIsRedrawnWithThePaddedText) {
  console::set_text_colour(0x1F);
  script->text("new").code(Esc);
  char text[40] = "old";
  sorvik::OperatorFlags flags;
  sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  EXPECT_EQ(row_text(5, 11, 49), "old" + std::string(36, ' '));
  // Column 20 lies in the padding, behind the three letters at 11 to 13.
  EXPECT_EQ(peek_cell(20, 5).attribute, 0x1F);
}

TEST_F(EditField, CursorFollowsThePositionAndInsertShowsABlock) {
  std::vector<int> columns;
  std::vector<console::CursorShape> shapes;
  // Runs at each read, so an entry shows what the keys read before it have done.
  script->on_read_key = [&] {
    columns.push_back(console::screen().cursor_column);
    shapes.push_back(console::cursor_shape());
  };
  // Right (then 0x4D), Ins (then 0x52), Enter: the script reads 0 and the scan
  // as two keys.
  script->scan(console::key::kRight).scan(console::key::kIns).code(Enter);
  char text[40] = "abc";
  sorvik::OperatorFlags flags;
  sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  // Two reads each for Right and Ins and one for Enter. Index 2 is therefore the first read after
  // Right is complete, and index 4 the first after Ins.
  ASSERT_EQ(columns.size(), 5u);
  EXPECT_EQ(columns[0], 11);  // first cell
  EXPECT_EQ(columns[2], 12);  // after Right
  EXPECT_EQ(shapes[4], (console::CursorShape{5, 14}));
  EXPECT_TRUE(shapes[4].block());
  // Left in insert mode: the normal cursor again.
  EXPECT_EQ(console::cursor_shape(), console::kNormalCursor);
  // Enter came with insert mode still on, so it is the editor's exit that takes the block away.
  EXPECT_FALSE(console::cursor_shape().block());
}

TEST_F(EditField, RedrawsWhileNoKeyIsWaiting) {
  script->idle(3).code(Enter);
  char text[40] = "x";
  sorvik::OperatorFlags flags;
  // Taken just before the call, so that earlier presents do not count.
  const int before = script->presents;
  sorvik::edit_field(12, 6, 39, text, 0, 0x5F, flags);
  EXPECT_EQ(script->idle_polls, 3);
  // Each turn of the loop puts the cells and the cursor: at least four turns.
  EXPECT_GE(script->presents - before, 8);
}

}  // namespace
