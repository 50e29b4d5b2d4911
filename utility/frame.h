// The raised single-line frame of the operator's screen.
#pragma once

#include <cstdint>

namespace sorvik {

// Draws a single-line box with its top-left corner cell at (left, top) and
// its bottom-right corner cell at (right, bottom), counted from 0, straight
// into text memory: top and left edges in the bright form of the background
// colour, bottom and right edges in black on it.  Leaves the text window set
// to the interior (1-based columns left + 2 to right, rows top + 2 to
// bottom), the text colour set to colour and the interior cleared.
void draw_frame(int left, int top, int right, int bottom, uint8_t colour);

}  // namespace sorvik
