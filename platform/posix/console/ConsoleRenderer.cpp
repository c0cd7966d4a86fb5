/*
 * Compares each visible cell with a copy of the last frame and turns the differences into cursor
 * moves, colours and glyphs. The position and pen tracked while appending let neighbouring changed
 * cells share one move and one colour sequence. A new terminal size, or a call to Invalidate,
 * makes the next frame clear the screen, put up any size notice and draw each visible cell again.
 */
#include "platform/posix/console/ConsoleRenderer.h"

#include <algorithm>
#include <string>

#include "platform/line/Cp437Glyphs.h"

namespace vorn {
namespace {

// PC colour numbers (blue is 1, red is 4) to ANSI colour numbers (red is 1, blue is 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr TextView kHideCursor = "\x1b[?25l";
constexpr TextView kShowCursor = "\x1b[?25h";
constexpr TextView kClearScreen = "\x1b[0m\x1b[H\x1b[2J";

}  // namespace

void ConsoleRenderer::SetTerminalSize(int rows, int columns) {
  rows = std::max(rows, 1);
  columns = std::max(columns, 1);
  if (rows == terminalRows_ && columns == terminalColumns_) return;
  terminalRows_ = rows;
  terminalColumns_ = columns;
  const bool tooSmall = rows < kScreenRows || columns < kScreenColumns;
  // A terminal short in either direction gives up its last row to the notice: 25 rows by 60
  // columns shows 24 rows of cells, while 30 by 60 still shows 25. With a single row no cells are
  // visible, just the notice.
  visibleRows_ = tooSmall ? std::min(rows - 1, kScreenRows) : kScreenRows;
  visibleColumns_ = std::min(columns, kScreenColumns);
  Invalidate();
}

// On the terminal's last row, below what is drawn of the cells, cut to its width.
void ConsoleRenderer::AppendSizeNotice(Text& out) const {
  if (visibleRows_ == kScreenRows && visibleColumns_ == kScreenColumns) return;
  const std::string notice = "Console is " + std::to_string(terminalColumns_) + " x " + std::to_string(terminalRows_) +
                             ": the door needs " + std::to_string(kScreenColumns) + " x " + std::to_string(kScreenRows);
  AppendMove(terminalRows_, 1, out);
  out += kPlainColours;
  out += notice.substr(0, static_cast<size_t>(terminalColumns_));
}

Text ConsoleRenderer::AttributeSequence(uint8_t attribute, ColourDepth depth) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  // The leading 0 resets what earlier cells set, so a sequence does not depend on the one before.
  // Attribute 0x1E becomes 0;93;44 with sixteen colours and 0;1;33;44 with eight, where bold
  // stands in for the bright half.
  Text sgr = "\x1b[0";
  if (depth == ColourDepth::kMonochrome) {
    if (foreground >= 8) sgr += ";1";
    if ((attribute & 0x07) == 1 && background == 0) sgr += ";4";  // the PC's underline attribute
    if (background != 0) sgr += ";7";
  } else {
    const int ansiForeground = kAnsiColour[foreground & 7];
    if (foreground < 8) {
      sgr += ";" + std::to_string(30 + ansiForeground);
    } else if (depth == ColourDepth::kSixteenColours) {
      sgr += ";" + std::to_string(90 + ansiForeground);
    } else {
      sgr += ";1;" + std::to_string(30 + ansiForeground);
    }
    sgr += ";" + std::to_string(40 + kAnsiColour[background]);
  }
  if (blink) sgr += ";5";
  sgr += "m";
  return sgr;
}

void ConsoleRenderer::AppendMove(int row, int column, Text& out) {
  out += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

void ConsoleRenderer::AppendCell(const VideoBuffer& video, int row, int column, Text& out) {
  if (atRow_ != row || atColumn_ != column) AppendMove(row, column, out);
  const uint8_t attribute = video.AttrAt(row, column);
  if (pen_ != attribute) {
    out += AttributeSequence(attribute, depth_);
    pen_ = attribute;
  }
  AppendGlyphUtf8(video.CharAt(row, column), out);
  atRow_ = row;
  atColumn_ = column < visibleColumns_ ? column + 1 : -1;  // past the last column the terminal may wrap
}

void ConsoleRenderer::AppendFrame(const VideoBuffer& video, int cursorRow, int cursorColumn, Text& out) {
  Text cells;
  if (!valid_) {
    cells += kClearScreen;
    AppendSizeNotice(cells);
    pen_ = -1;
  }
  // Unknown at the start of a frame, so the first cell drawn gets an explicit move.
  atRow_ = atColumn_ = -1;
  for (int row = 1; row <= visibleRows_; ++row) {
    for (int column = 1; column <= visibleColumns_; ++column) {
      const int offset = VideoBuffer::Offset(row, column);
      const bool same = video.bytes[offset] == drawn_.bytes[offset] && video.bytes[offset + 1] == drawn_.bytes[offset + 1];
      if (!valid_ || !same) AppendCell(video, row, column, cells);
    }
  }
  // Cells outside the visible area are copied undrawn; this works because a size change
  // invalidates the copy.
  drawn_ = video;
  valid_ = true;
  // The limit is at least 1 because clamp needs an ordered range even when no cell rows are
  // visible.
  const int row = std::clamp(cursorRow + 1, 1, std::max(visibleRows_, 1));
  const int column = std::clamp(cursorColumn + 1, 1, visibleColumns_);
  if (cells.empty() && row == cursorAtRow_ && column == cursorAtColumn_) return;
  out += kHideCursor;
  out += cells;
  AppendMove(row, column, out);
  out += kShowCursor;
  cursorAtRow_ = row;
  cursorAtColumn_ = column;
}

}  // namespace vorn
