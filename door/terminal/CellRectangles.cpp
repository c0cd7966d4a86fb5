/*
 * Fills, scrolls and shifts character cells directly in the video buffer's bytes. Each operation
 * first clips its rectangle and returns if nothing is left, because the row helpers compute
 * addresses without checking them. The scrolls then move the surviving rows and hand the freed
 * ones to FillRectangle; the in-row shifts move bytes within a single row.
 */
#include "door/terminal/CellRectangles.h"

#include <algorithm>
#include <cstring>

namespace vorn {
namespace {

constexpr int kCellBytes = 2;

// Inverted corners are not put right, and an area wholly outside comes out inverted: row 0 alone
// becomes top 1, bottom 0. IsEmpty must therefore follow every clip.
CellRectangle ClipToBuffer(CellRectangle area) {
  return {std::max(area.top, 1), std::max(area.left, 1), std::min(area.bottom, kScreenRows),
          std::min(area.right, kScreenColumns)};
}

bool IsEmpty(const CellRectangle& area) { return area.top > area.bottom || area.left > area.right; }

uint8_t* CellAt(VideoBuffer& video, int row, int column) { return &video.bytes[VideoBuffer::Offset(row, column)]; }

void FillRow(VideoBuffer& video, int row, int left, int right, uint8_t character, uint8_t attribute) {
  uint8_t* cell = CellAt(video, row, left);
  for (int column = left; column <= right; ++column, cell += kCellBytes) {
    cell[0] = character;
    cell[1] = attribute;
  }
}

// memcpy is enough because the two rows always differ: rows move only when the line count is at
// least 1.
void CopyRowPart(VideoBuffer& video, int fromRow, int toRow, const CellRectangle& area) {
  const size_t bytes = static_cast<size_t>(area.right - area.left + 1) * kCellBytes;
  std::memcpy(CellAt(video, toRow, area.left), CellAt(video, fromRow, area.left), bytes);
}

// The count of rows that actually move; 0 when the whole area is to be blanked.
int RowsThatMove(const CellRectangle& area, int lines) {
  const int height = area.bottom - area.top + 1;
  return (lines <= 0 || lines >= height) ? 0 : height - lines;
}

}  // namespace

void FillRectangle(VideoBuffer& video, CellRectangle area, uint8_t character, uint8_t attribute) {
  area = ClipToBuffer(area);
  if (IsEmpty(area)) return;
  for (int row = area.top; row <= area.bottom; ++row) FillRow(video, row, area.left, area.right, character, attribute);
}

// Full rows lie end to end in the buffer and move in one piece: a screen
// file's every line at the bottom scrolls the whole window.
bool FullWidth(const CellRectangle& area) { return area.left == 1 && area.right == kScreenColumns; }

// Rows 5 to 10 scrolled by 2: the height is 6, so 4 rows move, 7..10 land on 5..8, and 9..10 are
// blanked. With no rows moving, the fill covers the whole area.
void ScrollRectangleUp(VideoBuffer& video, CellRectangle area, int lines, uint8_t attribute) {
  area = ClipToBuffer(area);
  if (IsEmpty(area)) return;
  const int moving = RowsThatMove(area, lines);
  if (FullWidth(area) && moving > 0) {
    // Source and destination overlap when fewer lines are scrolled than rows move, hence memmove.
    std::memmove(CellAt(video, area.top, 1), CellAt(video, area.top + lines, 1),
                 static_cast<size_t>(moving) * kRowBytes);
  } else {
    // Top to bottom, so each row is read before a later copy overwrites it.
    for (int row = area.top; row < area.top + moving; ++row) CopyRowPart(video, row + lines, row, area);
  }
  FillRectangle(video, {area.top + moving, area.left, area.bottom, area.right}, kBlank, attribute);
}

void ScrollRectangleDown(VideoBuffer& video, CellRectangle area, int lines, uint8_t attribute) {
  area = ClipToBuffer(area);
  if (IsEmpty(area)) return;
  const int moving = RowsThatMove(area, lines);
  if (FullWidth(area) && moving > 0) {
    std::memmove(CellAt(video, area.bottom - moving + 1, 1), CellAt(video, area.top, 1),
                 static_cast<size_t>(moving) * kRowBytes);
  } else {
    // Bottom to top, the reverse of scrolling up, for otherwise a row would be overwritten before
    // it was copied down.
    for (int row = area.bottom; row > area.bottom - moving; --row) CopyRowPart(video, row - lines, row, area);
  }
  FillRectangle(video, {area.top, area.left, area.bottom - moving, area.right}, kBlank, attribute);
}

void ShiftCellsRight(VideoBuffer& video, int row, int first, int last) {
  const CellRectangle span = ClipToBuffer({row, first, row, last});
  // A single cell has no neighbour in the span to move into, so it stays as it is.
  if (IsEmpty(span) || span.left == span.right) return;
  const size_t bytes = static_cast<size_t>(span.right - span.left) * kCellBytes;
  // The cell at the left end keeps its old contents; WriteChar stores the new character over it.
  std::memmove(CellAt(video, row, span.left + 1), CellAt(video, row, span.left), bytes);
}

void ShiftCellsLeft(VideoBuffer& video, int row, int first, int last, uint8_t attribute) {
  const CellRectangle span = ClipToBuffer({row, first, row, last});
  if (IsEmpty(span)) return;
  const size_t bytes = static_cast<size_t>(span.right - span.left) * kCellBytes;
  std::memmove(CellAt(video, row, span.left), CellAt(video, row, span.left + 1), bytes);
  FillRow(video, row, span.right, span.right, kBlank, attribute);
}

}  // namespace vorn
