// The caller's screen as the caller's terminal draws what the line sends,
// rendered by libvterm: 80 x 23, the text window the door keeps for the
// caller, code page 437 drawn as its Unicode glyphs. A BBS terminal takes a
// form feed and ESC [ 2 J each as a clear and a home; a VT terminal (the
// line's vt layer on) takes the bytes as libvterm does, FF as a line feed.
// Compared cell by cell with the local screen's characters.
#pragma once

#include <vterm.h>

#include <optional>
#include <string>

#include "platform/Text.h"

namespace vorn::sim {

class CallerScreen {
 public:
  explicit CallerScreen(bool bbsTerminal);
  ~CallerScreen();
  CallerScreen(const CallerScreen&) = delete;
  CallerScreen& operator=(const CallerScreen&) = delete;

  // Draws the bytes. On a BBS terminal, the offset of the first line end
  // that came with the cursor in column 80: a BBS terminal has wrapped
  // there already and libvterm has not, so from there on this screen cannot
  // tell what the caller sees.
  std::optional<size_t> Feed(TextView cp437);
  // The code point shown at row r, column c (1-based); a blank cell is a space.
  char32_t At(int row, int column) const;

 private:
  bool CursorInLastColumn() const;
  void Write(Text& drawn);

  bool bbsTerminal_;
  VTerm* vt_;
  VTermScreen* screen_;
};

// The code point a CP437 terminal shows for a byte of the local screen.
char32_t GlyphOf(uint8_t cell);

}  // namespace vorn::sim
