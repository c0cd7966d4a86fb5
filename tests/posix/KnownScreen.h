// A small screen with glyphs from every part of code page 437 (the control
// range too) and attributes that cover dim and bright foregrounds, every
// background and the blink bit. The render demo draws it; the tmux test
// checks what the terminal shows against it.
#pragma once

#include <string_view>

#include "platform/VideoBuffer.h"

namespace vorn::testing {

struct KnownRow {
  int row;
  int column;
  uint8_t attribute;
  std::string_view bytes;
};

inline constexpr KnownRow kKnownRows[] = {
    {1, 1, 0x1F, "VORN \x01\x02\x03\x04\x05\x06"},  // bright white on blue, smileys and card suits
    {2, 3, 0x0C, "\xB0\xB1\xB2\xDB\xDC\xDF\xFE"},     // bright red on black, shades and blocks
    {3, 1, 0x4E, "\xC9\xCD\xBB\xBA\xC8\xBC\xC4"},     // yellow on red, frame lines
    {4, 10, 0x8A, "blink"},                          // blinking bright green
    {5, 1, 0x70, "\x80\x81\x82\xE0\xE1\xE3\xF1"},     // black on light grey, accents and Greek
    {6, 78, 0x07, "\x18\x19\x1A\x1B\x7F"},            // grey, arrows wrapping onto row 7
    {25, 1, 0x3B, "status \x10\x11"},                // the bottom row
};

inline void FillKnownScreen(VideoBuffer& video) {
  BlankRows(video, 1, kScreenRows, 0x07);
  for (const KnownRow& known : kKnownRows) WriteVideo(video, known.bytes, known.row, known.column, known.attribute);
}

}  // namespace vorn::testing
