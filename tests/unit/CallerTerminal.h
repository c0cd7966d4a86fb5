// The caller's terminal for scenario tests: libvterm fed every byte the door
// sent, read back as rows of characters. A BBS terminal homes the cursor on a
// clear and takes a form feed as a clear; libvterm does neither, so both are
// turned into a clear and a home before they reach it.
#pragma once

#include <vterm.h>

#include <string>

#include "platform/Text.h"
#include "tests/unit/VtermScreen.h"

namespace vorn::testing {

class CallerTerminal {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  void Feed(TextView bytes) {
    std::string adapted;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\f') {
        adapted += kClearAndHome;
      } else if (bytes.substr(i, 4) == "\x1b[2J") {
        adapted += kClearAndHome;
        i += 3;
      } else {
        adapted += bytes[i];
      }
    }
    screen_.Feed(adapted);
  }

  // Row r (1-based) as 80 characters, a blank cell as a space.
  std::string Row(int row) const {
    std::string text;
    for (int column = 0; column < kColumns; ++column) {
      const VTermScreenCell cell = screen_.Cell(row, column + 1);
      text += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
    }
    return text;
  }

  // The PC colour (0 to 15) the character at row r, column c (1-based) is drawn in.
  int Foreground(int row, int column) const {
    const VTermScreenCell cell = screen_.Cell(row, column);
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg)) return kDefaultForeground;
    constexpr int kPcColourOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcColourOfAnsi[cell.fg.indexed.idx & 7] + (cell.fg.indexed.idx & 8);
  }

 private:
  static constexpr int kDefaultForeground = 7;
  static constexpr TextView kClearAndHome = "\x1b[2J\x1b[H";
  VtermScreen screen_{kRows, kColumns, false};
};

}  // namespace vorn::testing
