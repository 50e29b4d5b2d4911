/*
 * Checks the raised frame that sorvik::draw_frame puts on the screen and the window it leaves
 * behind for later output. The first test compares cells, colours and window for several
 * attributes; the second writes a box through that window and follows it as it scrolls. Corners
 * passed to draw_frame and cells count from 0, while the window's edges count from 1.
 */
#include "utility/frame.h"

#include <gtest/gtest.h>

#include "tests/support/console_fixture.h"
#include "tests/support/named_cases.h"

using console::Cell;
using console::peek_cell;

namespace {

// light is the attribute expected on the top and left edges, dark the one on the bottom and right.
struct FrameCase {
  uint8_t colour, light, dark;
  const char* name;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class DrawFrame : public ConsoleTest, public ::testing::WithParamInterface<FrameCase> {};

// The operator's frame, (2, 2) to (78, 11) from 0: screen columns 3 to 79 and
// rows 3 to 12 counted from 1.
TEST_P(DrawFrame, RaisedEdgesCornersAndClearedInterior) {
  const FrameCase c = GetParam();
  // Dots everywhere first, so that a cleared cell differs from one that was never touched.
  for (int y = 0; y < console::kRows; ++y)
    for (int x = 0; x < console::kColumns; ++x) console::poke_cell(x, y, '.', 0x07);

  sorvik::draw_frame(2, 2, 78, 11, c.colour);

  EXPECT_EQ(peek_cell(2, 2), (Cell{0xDA, c.light}));
  // The vertical edges decide the corners' colour: this one is dark although the top edge is
  // light, and the bottom left one is light.
  EXPECT_EQ(peek_cell(78, 2), (Cell{0xBF, c.dark}));
  EXPECT_EQ(peek_cell(2, 11), (Cell{0xC0, c.light}));
  EXPECT_EQ(peek_cell(78, 11), (Cell{0xD9, c.dark}));
  // Columns 3 to 77 leave out the corners. ASSERT stops at the first wrong cell instead of
  // reporting hundreds.
  for (int x = 3; x <= 77; ++x) {
    ASSERT_EQ(peek_cell(x, 2), (Cell{0xC4, c.light})) << "top, x " << x;
    ASSERT_EQ(peek_cell(x, 11), (Cell{0xC4, c.dark})) << "bottom, x " << x;
  }
  for (int y = 3; y <= 10; ++y) {
    ASSERT_EQ(peek_cell(2, y), (Cell{0xB3, c.light})) << "left, y " << y;
    ASSERT_EQ(peek_cell(78, y), (Cell{0xB3, c.dark})) << "right, y " << y;
    for (int x = 3; x <= 77; ++x) ASSERT_EQ(peek_cell(x, y), (Cell{' ', c.colour})) << x << "," << y;
  }
  // Nothing outside the frame is touched.
  for (int x = 0; x < console::kColumns; ++x) {
    ASSERT_EQ(peek_cell(x, 1).character, '.');
    ASSERT_EQ(peek_cell(x, 12).character, '.');
  }
  EXPECT_EQ(peek_cell(1, 5).character, '.');
  EXPECT_EQ(peek_cell(79, 5).character, '.');

  const console::TextInfo info = console::read_window();
  // The window is the interior only: 4 to 78 and 4 to 11 from 1 are cells 3 to 77 and 3 to 10, 75
  // by 8.
  EXPECT_EQ(info.left, 4);
  EXPECT_EQ(info.top, 4);
  EXPECT_EQ(info.right, 78);
  EXPECT_EQ(info.bottom, 11);
  EXPECT_EQ(info.attribute, c.colour);
  EXPECT_EQ(info.cursor_x, 1);
  EXPECT_EQ(info.cursor_y, 1);
}

// Both edge colours keep the background half of the attribute. The light one uses the background's
// colour with the bright bit 8 added, the dark one uses 0: 0x1F gives 0x19 and 0x10, 0x70 gives
// 0x7F and 0x70.
INSTANTIATE_TEST_SUITE_P(Colours, DrawFrame,
                         ::testing::Values(FrameCase{0x1F, 0x19, 0x10, "WhiteOnBlue"},
                                           FrameCase{0x9F, 0x99, 0x90, "BlinkBitKept"},
                                           FrameCase{0x70, 0x7F, 0x70, "GreyBackground"},
                                           FrameCase{0x0E, 0x08, 0x00, "BlackBackground"}),
                         CaseName());

// The help box of the utility, written at the interior's last row with "\n\r"
// line ends: the window scrolls it up onto interior rows 5 to 7.
TEST_F(ConsoleTest, HelpBoxScrollsIntoPlaceInsideTheFrame) {
  sorvik::draw_frame(2, 2, 78, 11, 0x1F);
  // Row 8 is the last of the interior, so each of the three line ends scrolls the window by one.
  console::move_cursor(1, 8);
  const std::string top = "    \xC9" + std::string(63, '\xCD') + "\xBB\n\r";
  const std::string text = "    \xBA    ESC Not change       ENTER change        F10 autoset       \xBA\n\r";
  const std::string bottom = "    \xC8" + std::string(63, '\xCD') + "\xBC\n\r";
  console::write_text("%s%s%s", top.c_str(), text.c_str(), bottom.c_str());

  // Written on screen row 10 and scrolled three times, the top line ends on row 7; four blanks
  // from column 3 put its corner at 7.
  EXPECT_EQ(peek_cell(7, 7), (Cell{0xC9, 0x1F}));    // screen column 8, row 8
  EXPECT_EQ(peek_cell(71, 7), (Cell{0xBB, 0x1F}));   // column 72
  EXPECT_EQ(peek_cell(7, 9), (Cell{0xC8, 0x1F}));    // row 10
  EXPECT_EQ(row_text(8, 8, 70), "    ESC Not change       ENTER change        F10 autoset       ");
  EXPECT_EQ(row_text(10, 3, 77), std::string(75, ' '));  // interior's last row empty
  EXPECT_EQ(row_text(6, 3, 77), std::string(75, ' '));
  // The frame itself did not scroll.
  EXPECT_EQ(peek_cell(2, 10), (Cell{0xB3, 0x19}));
  // Edge cells next to and below the scrolled rows keep their own colour and characters.
  EXPECT_EQ(peek_cell(2, 11), (Cell{0xC0, 0x19}));
}
