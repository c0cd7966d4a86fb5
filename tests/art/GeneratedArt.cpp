#include "tests/art/GeneratedArt.h"

#include <algorithm>
#include <cstdint>

namespace vorn::art {
namespace {

constexpr int kColumns = 80;
const std::string kEsc = "\x1b";

// A small fixed-seed generator, so the art never changes.
class Dice {
 public:
  explicit Dice(uint32_t seed) : state_(seed) {}
  uint32_t Roll(uint32_t sides) {
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) % sides;
  }

 private:
  uint32_t state_;
};

std::string Csi(const std::string& parameters, char final) { return kEsc + "[" + parameters + final; }

// Bold or not, blinking now and then, a foreground and a background: three
// or four parameters, as drawing programs write them.
std::string RandomPen(Dice& dice) {
  std::string pen = dice.Roll(2) == 0 ? "0" : "1";
  if (dice.Roll(8) == 0) pen += ";5";
  pen += ";" + std::to_string(30 + dice.Roll(8)) + ";" + std::to_string(40 + dice.Roll(8));
  return Csi(pen, 'm');
}

char BlockCharacter(Dice& dice) {
  static const char kBlocks[] = "\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF";
  return kBlocks[dice.Roll(8)];
}

char BoxCharacter(Dice& dice) { return static_cast<char>(0xB3 + dice.Roll(0xDA - 0xB3 + 1)); }

// Rows of shaded blocks in runs of 4 to 30 under dense colour changes; every
// other row fills all 80 columns and wraps instead of ending in CR LF.
std::string ShadedRows(Dice& dice, int rows) {
  std::string art;
  for (int row = 0; row < rows; ++row) {
    const int width = row % 2 == 0 ? kColumns : 60 + static_cast<int>(dice.Roll(20));
    for (int column = 0; column < width;) {
      const int run = std::min(width - column, 4 + static_cast<int>(dice.Roll(27)));
      art += RandomPen(dice);
      for (int i = 0; i < run; ++i) art += (dice.Roll(6) == 0 ? BoxCharacter(dice) : BlockCharacter(dice));
      column += run;
    }
    if (width < kColumns) art += "\r\n";
  }
  return art;
}

// A double-lined frame with single-lined boxes inside, written row by row.
std::string FramedPanel(int rows) {
  std::string art = Csi("1;36;44", 'm') + "\xC9" + std::string(kColumns - 2, '\xCD') + "\xBB";
  for (int row = 0; row < rows; ++row) {
    art += "\xBA" + Csi("0;37;44", 'm');
    for (int box = 0; box < 6; ++box) {
      const bool edge = row % 4 == 0 || row % 4 == 3;
      art += edge ? (row % 4 == 0 ? "\xDA" + std::string(10, '\xC4') + "\xBF" : "\xC0" + std::string(10, '\xC4') + "\xD9")
                  : "\xB3" + Csi("1;33;41", 'm') + " VORN  \xFE\xFE " + Csi("0;37;44", 'm') + "\xB3";
    }
    art += "\xC4\xC4\xC4\xC4" + Csi("1;36;44", 'm') + "\xBA";
  }
  return art + "\xC8" + std::string(kColumns - 2, '\xCD') + "\xBC" + Csi("0", 'm') + "\r\n";
}

// Strokes placed by cursor moves over what is drawn: forward and back,
// up and down, absolute positions, and saved positions returned to.
std::string CursorStrokes(Dice& dice, int strokes) {
  std::string art = Csi("2", 'J');
  for (int stroke = 0; stroke < strokes; ++stroke) {
    switch (dice.Roll(6)) {
      case 0: art += Csi(std::to_string(1 + dice.Roll(23)) + ";" + std::to_string(1 + dice.Roll(80)), 'H'); break;
      case 1: art += Csi(std::to_string(1 + dice.Roll(40)), 'C'); break;
      case 2: art += Csi(std::to_string(1 + dice.Roll(20)), 'D'); break;
      case 3: art += Csi(std::to_string(1 + dice.Roll(5)), 'A'); break;
      case 4: art += Csi(std::to_string(1 + dice.Roll(5)), 'B'); break;
      default: art += Csi("", 's') + Csi("", 'C') + "\xDB\xDB" + Csi("", 'u'); break;
    }
    art += RandomPen(dice) + std::string(1 + dice.Roll(12), BlockCharacter(dice));
  }
  return art + Csi("0", 'm') + Csi("24;1", 'H') + "\r\n";
}

// The trailer drawing programs append: an end-of-file mark, then a
// 128-byte record naming the piece, which a viewer does not draw.
std::string SauceRecord(const std::string& title) {
  std::string record = "SAUCE00" + title;
  record.resize(128, ' ');
  return "\x1a" + record;
}

}  // namespace

std::vector<ArtPiece> GeneratedArt() {
  Dice dice(0x564F524E);  // "VORN"
  std::vector<ArtPiece> pieces;
  for (int i = 0; i < 4; ++i) {
    pieces.push_back({"shaded-" + std::to_string(i), Csi("0", 'm') + ShadedRows(dice, 60) + SauceRecord("Shades")});
    pieces.push_back({"panel-" + std::to_string(i), FramedPanel(20 + 8 * i) + ShadedRows(dice, 10)});
    pieces.push_back({"strokes-" + std::to_string(i), CursorStrokes(dice, 900) + SauceRecord("Strokes")});
  }
  return pieces;
}

}  // namespace vorn::art
