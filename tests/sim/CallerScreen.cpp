/*
 * Feeds bytes sent to the caller into a libvterm screen, whose cells can then be read back as code
 * points. Feed gathers translated text and hands it over through Write, early when the cursor must
 * be known at a line end, otherwise at the end. The terminal lives as long as the object, so its
 * state carries over from one Feed to the next.
 */
#include "tests/sim/CallerScreen.h"

#include "platform/line/Cp437Glyphs.h"

namespace vorn::sim {
namespace {

constexpr int kRows = 23;  // the text window the door keeps for the caller; rows 24 and 25 are the sysop's
constexpr int kColumns = 80;
constexpr TextView kClearAndHome = "\x1b[2J\x1b[H";

}  // namespace

CallerScreen::CallerScreen(bool bbsTerminal) : bbsTerminal_(bbsTerminal), vt_(vterm_new(kRows, kColumns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

CallerScreen::~CallerScreen() { vterm_free(vt_); }

std::optional<size_t> CallerScreen::Feed(TextView cp437) {
  std::optional<size_t> undecidedWrap;
  Text drawn;
  for (size_t i = 0; i < cp437.size(); ++i) {
    const auto c = static_cast<uint8_t>(cp437[i]);
    // libvterm must have the text before this byte, or the cursor read would be out of date; after
    // the first hit the test is dropped.
    if (bbsTerminal_ && !undecidedWrap && (c == '\r' || c == '\n')) {
      Write(drawn);
      if (CursorInLastColumn()) undecidedWrap = i;
    }
    if (bbsTerminal_ && c == '\f') {
      drawn += kClearAndHome;
    } else if (bbsTerminal_ && cp437.substr(i, 4) == "\x1b[2J") {
      drawn += kClearAndHome;
      // The loop's own step takes the fourth byte.
      i += 3;
    } else if (c >= 128) {
      AppendGlyphUtf8(c, drawn);
    } else {
      drawn += static_cast<char>(c);
    }
  }
  Write(drawn);
  return undecidedWrap;
}

void CallerScreen::Write(Text& drawn) {
  vterm_input_write(vt_, drawn.data(), drawn.size());
  drawn.clear();
}

bool CallerScreen::CursorInLastColumn() const {
  VTermPos cursor{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &cursor);
  return cursor.col == kColumns - 1;
}

char32_t CallerScreen::At(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

char32_t GlyphOf(uint8_t cell) { return cell < 128 ? (cell == 0 ? U' ' : cell) : Cp437Glyph(cell); }

}  // namespace vorn::sim
