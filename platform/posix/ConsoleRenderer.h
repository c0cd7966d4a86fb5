// Draws the 80 x 25 cell buffer on the sysop's terminal as escape sequences:
// it keeps a copy of what it drew and emits only the cells that changed since,
// each in the terminal colours of its PC attribute. It produces bytes and does
// no I/O, so the terminal side decides when they are written.
#pragma once

#include "platform/Text.h"
#include "platform/VideoBuffer.h"

namespace vorn {

enum class ColourDepth { kMonochrome, kEightColours, kSixteenColours };

class ConsoleRenderer {
 public:
  explicit ConsoleRenderer(ColourDepth depth) : depth_(depth) {}

  // The terminal's screen is unknown (first frame, after a shell or a
  // resize): the next frame clears it and draws every cell.
  void Invalidate() {
    valid_ = false;
    cursorAtRow_ = -1;
  }

  // Only the top-left rows x columns of the buffer are visible and drawn.
  void SetVisibleArea(int rows, int columns);

  // Appends to out what brings the terminal from the last frame to `video`,
  // with the cursor at (row, column), both 0-based.
  void AppendFrame(const VideoBuffer& video, int cursorRow, int cursorColumn, Text& out);

  // The SGR sequence for a PC attribute at this colour depth.
  static Text AttributeSequence(uint8_t attribute, ColourDepth depth);

 private:
  void AppendCell(const VideoBuffer& video, int row, int column, Text& out);
  static void AppendMove(int row, int column, Text& out);

  ColourDepth depth_;
  VideoBuffer drawn_;
  bool valid_ = false;
  int visibleRows_ = kScreenRows;
  int visibleColumns_ = kScreenColumns;
  int pen_ = -1;  // attribute the terminal draws in, -1 unknown
  int atRow_ = -1, atColumn_ = -1;  // terminal cursor (1-based) within a frame, -1 unknown
  int cursorAtRow_ = -1, cursorAtColumn_ = -1;  // where the last frame left the cursor
};

}  // namespace vorn
