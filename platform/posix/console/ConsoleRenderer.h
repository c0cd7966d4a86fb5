// platform/posix/console/: the sysop's terminal, its renderer, its kind and
// its key parser.
//
// Draws the 80 x 25 cell buffer on the sysop's terminal as escape sequences:
// it keeps a copy of what it drew and emits only the cells that changed since,
// each in the terminal colours of its PC attribute. It produces bytes and does
// no I/O, so the terminal side decides when they are written. A terminal
// smaller than 80 x 25 shows what fits above a one-line notice on its last
// row; a larger one shows the cells at its top left.
#pragma once

#include <cstdint>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"

namespace vorn {

// The terminal's own colours, which a shell writes in.
inline constexpr TextView kPlainColours = "\x1b[0m";

enum class ColourDepth { kMonochrome, kEightColours, kSixteenColours };

// A depth as the number of colours it shows, and back (fewer than 8 are monochrome).
constexpr uint8_t ColoursOf(ColourDepth depth) {
  return depth == ColourDepth::kMonochrome ? 2 : depth == ColourDepth::kEightColours ? 8 : 16;
}
constexpr ColourDepth DepthOfColours(uint8_t colours) {
  return colours < 8 ? ColourDepth::kMonochrome : colours < 16 ? ColourDepth::kEightColours : ColourDepth::kSixteenColours;
}

class ConsoleRenderer {
 public:
  explicit ConsoleRenderer(ColourDepth depth) : depth_(depth) {}

  // The terminal's screen is unknown (first frame, after a shell or a
  // resize): the next frame clears it and draws every cell.
  void Invalidate() {
    valid_ = false;
    cursorAtRow_ = -1;
  }

  // The terminal's size; a change redraws everything at the next frame.
  void SetTerminalSize(int rows, int columns);

  // Appends to out what brings the terminal from the last frame to `video`,
  // with the cursor at (row, column), both 0-based.
  void AppendFrame(const VideoBuffer& video, int cursorRow, int cursorColumn, Text& out);

  // The SGR sequence for a PC attribute at this colour depth.
  static Text AttributeSequence(uint8_t attribute, ColourDepth depth);

 private:
  void AppendCell(const VideoBuffer& video, int row, int column, Text& out);
  void AppendSizeNotice(Text& out) const;
  static void AppendMove(int row, int column, Text& out);

  ColourDepth depth_;
  VideoBuffer drawn_;
  bool valid_ = false;
  int terminalRows_ = kScreenRows;
  int terminalColumns_ = kScreenColumns;
  int visibleRows_ = kScreenRows;  // of the cell buffer, from the top left
  int visibleColumns_ = kScreenColumns;
  int pen_ = -1;  // attribute the terminal draws in, -1 unknown
  int atRow_ = -1, atColumn_ = -1;  // terminal cursor (1-based) within a frame, -1 unknown
  int cursorAtRow_ = -1, cursorAtColumn_ = -1;  // where the last frame left the cursor
};

}  // namespace vorn
