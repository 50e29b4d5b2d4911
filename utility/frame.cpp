#include "utility/frame.h"

#include "platform/console.h"

namespace sorvik {
namespace {

// Single-line box characters of code page 437, in the order the drawing
// takes them.
enum : uint8_t {
  kTopLeft = 0xDA,
  kTopRight = 0xBF,
  kBottomLeft = 0xC0,
  kBottomRight = 0xD9,
  kVertical = 0xB3,
  kHorizontal = 0xC4,
};

}  // namespace

void draw_frame(int left, int top, int right, int bottom, uint8_t colour) {
  // Light: the bright form of the background colour; dark: black.  Both on
  // the frame's own background, blink bit included.
  const uint8_t light = static_cast<uint8_t>((colour & 0xF0) | ((colour >> 4) & 0x0F) | 0x08);
  const uint8_t dark = static_cast<uint8_t>(colour & 0xF0);

  // Straight into text memory, as the raised look was drawn on the PC.
  console::poke_cell(left, top, kTopLeft, light);
  for (int x = left + 1; x < right; ++x) console::poke_cell(x, top, kHorizontal, light);
  console::poke_cell(right, top, kTopRight, dark);

  console::poke_cell(left, bottom, kBottomLeft, light);
  for (int x = left + 1; x < right; ++x) console::poke_cell(x, bottom, kHorizontal, dark);
  console::poke_cell(right, bottom, kBottomRight, dark);

  for (int y = top + 1; y < bottom; ++y) {
    console::poke_cell(left, y, kVertical, light);
    console::poke_cell(right, y, kVertical, dark);
  }

  console::set_window(left + 2, top + 2, right, bottom);
  console::set_text_colour(colour);
  console::clear_window();
}

}  // namespace sorvik
