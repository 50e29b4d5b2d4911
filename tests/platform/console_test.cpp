#include <gtest/gtest.h>

#include <string>

#include "tests/support/console_fixture.h"

using console::peek_cell;

using WriteText = ConsoleTest;

TEST_F(WriteText, LineFeedKeepsColumnAndCarriageReturnGoesToWindowStart) {
  console::set_window(11, 3, 30, 6);
  console::set_text_colour(0x1E);
  console::write_text("ab\ncd\r\nef");
  EXPECT_EQ(row_text(2, 10, 14), "ab   ");
  EXPECT_EQ(row_text(3, 10, 14), "  cd ");
  EXPECT_EQ(row_text(4, 10, 14), "ef   ");
  EXPECT_EQ(peek_cell(10, 2).attribute, 0x1E);
  console::TextInfo info = console::read_window();
  EXPECT_EQ(info.cursor_x, 3);
  EXPECT_EQ(info.cursor_y, 3);
}

TEST_F(WriteText, LineEndOnLastRowScrollsOnlyTheWindow) {
  for (int y = 0; y < console::kRows; ++y)
    for (int x = 0; x < console::kColumns; ++x) console::poke_cell(x, y, '.', 0x07);
  console::set_window(4, 4, 77, 7);
  console::set_text_colour(0x1F);
  console::clear_window();
  console::write_text("one\n\rtwo\n\rthree\n\rfour\n\rfive");
  // Four rows, five lines: "one" scrolled out, the rest moved up.
  EXPECT_EQ(row_text(3, 3, 7), "two  ");
  EXPECT_EQ(row_text(4, 3, 7), "three");
  EXPECT_EQ(row_text(5, 3, 7), "four ");
  EXPECT_EQ(row_text(6, 3, 7), "five ");
  // The scrolled-in row is blank in the text colour up to the window's edge.
  EXPECT_EQ(peek_cell(76, 6), (console::Cell{' ', 0x1F}));
  // Outside the window nothing moved.
  EXPECT_EQ(row_text(2, 0, 79), std::string(80, '.'));
  EXPECT_EQ(row_text(7, 0, 79), std::string(80, '.'));
  EXPECT_EQ(peek_cell(2, 4).character, '.');
  EXPECT_EQ(peek_cell(77, 4).character, '.');
}

TEST_F(WriteText, WrapsAtTheWindowsRightEdge) {
  console::set_window(1, 1, 5, 2);
  console::write_text("abcdefghijkl");
  // "abcde" / "fghij", then "kl" scrolls the two-row window.
  EXPECT_EQ(row_text(0, 0, 5), "fghij ");
  EXPECT_EQ(row_text(1, 0, 5), "kl    ");
}

TEST_F(WriteText, BellRingsAndBackspaceStepsBack) {
  console::write_text("ab\bX\a");
  EXPECT_EQ(row_text(0, 0, 2), "aX ");
  EXPECT_EQ(script->bells, 1);
  EXPECT_TRUE(script->output.empty());
}

using Window = ConsoleTest;

TEST_F(Window, InvalidWindowsAndCursorMovesAreIgnored) {
  console::set_window(4, 4, 78, 11);
  console::move_cursor(3, 2);
  console::set_window(0, 1, 10, 10);   // left of the screen
  console::set_window(5, 5, 81, 10);   // right of it
  console::set_window(10, 5, 9, 10);   // right < left
  console::move_cursor(76, 1);         // wider than the window
  console::move_cursor(1, 9);          // below it
  console::TextInfo info = console::read_window();
  EXPECT_EQ(info.left, 4);
  EXPECT_EQ(info.top, 4);
  EXPECT_EQ(info.right, 78);
  EXPECT_EQ(info.bottom, 11);
  EXPECT_EQ(info.cursor_x, 3);
  EXPECT_EQ(info.cursor_y, 2);
  EXPECT_EQ(console::screen().cursor_column, 5);
  EXPECT_EQ(console::screen().cursor_row, 4);
}

TEST_F(Window, ClearFillsOnlyTheWindowAndHomesTheCursor) {
  console::set_text_colour(0x4E);
  console::clear_screen();
  console::set_window(3, 3, 5, 4);
  console::set_text_colour(0x1F);
  console::write_text("x");
  console::clear_window();
  EXPECT_EQ(peek_cell(2, 2), (console::Cell{' ', 0x1F}));
  EXPECT_EQ(peek_cell(4, 3), (console::Cell{' ', 0x1F}));
  EXPECT_EQ(peek_cell(5, 3), (console::Cell{' ', 0x4E}));
  EXPECT_EQ(peek_cell(1, 2), (console::Cell{' ', 0x4E}));
  EXPECT_EQ(console::read_window().cursor_x, 1);
  EXPECT_EQ(console::read_window().cursor_y, 1);
}

TEST_F(Window, PutCellsCopiesARectangleRowByRow) {
  const console::Cell cells[] = {{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}};
  console::put_cells(79, 24, 80, 25, cells);
  EXPECT_EQ(peek_cell(78, 23), (console::Cell{'a', 1}));
  EXPECT_EQ(peek_cell(79, 23), (console::Cell{'b', 2}));
  EXPECT_EQ(peek_cell(78, 24), (console::Cell{'c', 3}));
  EXPECT_EQ(peek_cell(79, 24), (console::Cell{'d', 4}));
  console::put_cells(80, 25, 81, 25, cells);  // off the screen: ignored
  EXPECT_EQ(peek_cell(79, 24), (console::Cell{'d', 4}));
}

using StandardOutput = ConsoleTest;

TEST_F(StandardOutput, LeavesAsCrLfAndIsDrawnAtTheCursorKeepingAttributes) {
  console::set_window(4, 4, 78, 11);
  console::set_text_colour(0x1F);
  console::clear_window();
  console::move_cursor(1, 8);
  console::std_printf("\n\n\n        Invalid command: %s\n\a", "/X");
  EXPECT_EQ(script->output, "\r\n\r\n\r\n        Invalid command: /X\r\n\a");
  EXPECT_EQ(script->bells, 1);
  // From screen row 11 (0-based 10) three line ends reach row 14, outside
  // the window: the teletype ignores it.
  EXPECT_EQ(row_text(13, 0, 27), "        Invalid command: /X ");
  EXPECT_EQ(peek_cell(8, 13).attribute, 0x07);
  EXPECT_EQ(console::screen().cursor_row, 14);
  EXPECT_EQ(console::screen().cursor_column, 0);
}

TEST_F(StandardOutput, LineEndOnTheLastRowScrollsTheWholeScreen) {
  console::poke_cell(5, 6, 'V', 0x1F);
  console::poke_cell(79, 0, 'T', 0x1F);
  // 24 line ends reach the last row, the 25th scrolls the screen by one.
  console::std_printf("%s", std::string(25, '\n').c_str());
  console::std_printf("last");
  EXPECT_EQ(peek_cell(5, 5), (console::Cell{'V', 0x1F}));
  EXPECT_EQ(peek_cell(5, 6).character, ' ');
  EXPECT_EQ(peek_cell(79, 0).character, ' ');
  EXPECT_EQ(row_text(24, 0, 4), "last ");
}

TEST_F(StandardOutput, TextPastColumn80ContinuesOnTheNextRow) {
  console::move_cursor(78, 1);
  console::std_printf("abcd");
  EXPECT_EQ(row_text(0, 77, 79), "abc");
  EXPECT_EQ(row_text(1, 0, 1), "d ");
}

// The utility's closing text: the window goes back to the whole screen and
// standard output goes on from where "All done." left the cursor.
TEST_F(StandardOutput, GoesOnFromTheCursorAfterTheWindowChanges) {
  console::poke_cell(10, 2, 'M', 0x1F);
  console::set_window(4, 4, 77, 7);
  console::move_cursor(1, 2);
  console::write_text("\n\r  All done.\n");
  console::set_window(1, 1, 80, 25);
  EXPECT_EQ(console::screen().cursor_row, 6);
  console::std_printf("%s                        Tnx\n", std::string(21, '\n').c_str());
  // From row 7 (0-based 6), 22 line ends pass the last row by four.
  EXPECT_EQ(row_text(23, 0, 27), "                        Tnx ");
  EXPECT_EQ(row_text(1, 3, 14), "  All done. ");
  EXPECT_EQ(peek_cell(10, 0).character, ' ');  // M scrolled off
  EXPECT_EQ(console::screen().cursor_row, 24);
}

using Sound = ConsoleTest;

TEST_F(Sound, BeepIsA250HzToneFor20MsThenSilence) {
  console::beep();
  using S = console::ScriptBackend::Sound;
  EXPECT_EQ(script->sounds, (std::vector<S>{{250, 0}, {0, 20}, {0, 0}}));
}

TEST(ConsoleWithoutBackend, EveryKeyIsF10) {
  console::close_console();
  EXPECT_TRUE(console::key_waiting());
  EXPECT_EQ(console::read_key(), 0);
  EXPECT_EQ(console::read_key(), console::key::kF10);
  EXPECT_EQ(console::read_key(), 0);
  EXPECT_EQ(console::read_key(), console::key::kF10);
}
