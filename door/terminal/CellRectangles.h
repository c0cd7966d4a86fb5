// Rectangle operations on the cell buffer: the fills, scrolls and in-row
// shifts that a PC's video BIOS would do, as plain functions. Each clips to
// the 80 x 25 buffer and does nothing for an empty or inverted rectangle, so
// no argument can make it write outside the buffer.
#pragma once

#include <cstdint>

#include "platform/VideoBuffer.h"

namespace vorn {

struct CellRectangle {  // 1-based, inclusive corners
  int top;
  int left;
  int bottom;
  int right;
};

inline constexpr uint8_t kBlank = ' ';

void FillRectangle(VideoBuffer& video, CellRectangle area, uint8_t character, uint8_t attribute);

// Moves the rows of the area up (or down) by `lines`; the rows that come free
// are blanks in `attribute`. A count of 0 or less, or one at least the area's
// height, blanks the whole area.
void ScrollRectangleUp(VideoBuffer& video, CellRectangle area, int lines, uint8_t attribute);
void ScrollRectangleDown(VideoBuffer& video, CellRectangle area, int lines, uint8_t attribute);

// In one row: the cells of columns first..last-1 move one cell right, and the
// cell at `last` is lost; or the cells first+1..last move one cell left, and
// `last` becomes a blank in `attribute`.
void ShiftCellsRight(VideoBuffer& video, int row, int first, int last);
void ShiftCellsLeft(VideoBuffer& video, int row, int first, int last, uint8_t attribute);

}  // namespace vorn
