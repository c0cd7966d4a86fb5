// libvterm as a VT-style terminal for the tests that hold a screen against
// it: bytes in as they come (FF a line feed, the wrap deferred), cells out
// in PC colours, bold shown as bright, as BBS callers' terminals are set.
#pragma once

#include <vterm.h>

#include "platform/Text.h"

namespace vorn::testing {

struct ScreenCell {
  char32_t character;
  int foreground;  // PC colour 0-15
  int background;  // PC colour 0-7
  bool operator==(const ScreenCell&) const = default;
};

// A blank's foreground does not show, so blanks compare by background alone.
inline bool LookAlike(ScreenCell a, ScreenCell b) {
  if (a.character == b.character && (a.character == U' ' || a.character == U'\u00A0')) {
    return a.background == b.background;
  }
  return a == b;
}

class VtermScreen {
 public:
  VtermScreen(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, utf8 ? 1 : 0);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~VtermScreen() { vterm_free(vt_); }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(TextView bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // libvterm's own cell; row and column 1-based.
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell;
  }

  // Row and column 1-based.
  ScreenCell At(int row, int column) const {
    static constexpr int kPcColourOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    const VTermScreenCell cell = Cell(row, column);
    const int fg = VTERM_COLOR_IS_INDEXED(&cell.fg) ? cell.fg.indexed.idx : 7;
    const int bg = VTERM_COLOR_IS_INDEXED(&cell.bg) ? cell.bg.indexed.idx : 0;
    const bool bright = fg >= 8 || cell.attrs.bold;
    return {cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]), kPcColourOfAnsi[fg & 7] + (bright ? 8 : 0),
            kPcColourOfAnsi[bg & 7]};
  }

  // 0-based, as libvterm gives it.
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace vorn::testing
