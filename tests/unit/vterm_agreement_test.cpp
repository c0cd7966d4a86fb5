// The local screen against a real terminal: the same bytes go to libvterm,
// as the caller's 80 x 23 terminal, and to our emulator, and the two screens
// must agree cell for cell in character, in the colour the character shows
// in, in the background, and in the cursor. The texts keep to what BBS
// terminals and libvterm share: SGR colours, absolute and relative moves,
// CR, LF, BS followed by a character, ESC [ K, and a clear followed by a
// home. They never write the last column, where our wrap is immediate and a
// VT terminal's is deferred.
#include <gtest/gtest.h>

#include <random>

#include "door/terminal/LocalScreen.h"
#include "tests/unit/VtermScreen.h"

namespace vorn {
namespace {

using testing::LookAlike;
using testing::ScreenCell;
using testing::VtermScreen;

constexpr int kRows = kTextWindowLastRow;
constexpr int kColumns = kScreenColumns;
const Text kResetClearHome = "\x1b[0m\x1b[2J\x1b[H";

ScreenCell OurCell(const VideoBuffer& video, int row, int column) {
  const int attribute = video.AttrAt(row, column);
  return {video.CharAt(row, column), attribute & 0x0F, (attribute >> 4) & 0x07};
}

Text Printable(TextView text) {
  Text shown;
  for (unsigned char c : text) shown += c == 0x1b ? Text("\\e") : c < ' ' ? "\\x" + std::to_string(c) : Text(1, c);
  return shown;
}

void ExpectSameScreens(TextView text) {
  VideoBuffer video;
  LocalScreen screen(video);
  screen.InitEmulator(0, kTextWindowLastRow);
  VtermScreen terminal(kRows, kColumns, false);
  const Text bytes = kResetClearHome + Text(text);
  screen.EmulateText(bytes);
  terminal.Feed(bytes);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenCell ours = OurCell(video, row, column), theirs = terminal.At(row, column);
      if (!LookAlike(ours, theirs)) {
        ADD_FAILURE() << "row " << row << ", column " << column << ": ours '" << static_cast<char>(ours.character) << "' "
                      << ours.foreground << "/" << ours.background << ", libvterm's '" << static_cast<char>(theirs.character) << "' "
                      << theirs.foreground << "/" << theirs.background << "\n  after " << Printable(text);
        return;
      }
    }
  }
  EXPECT_EQ(screen.CursorRow(), terminal.Cursor().row + 1) << Printable(text);
  EXPECT_EQ(screen.CursorColumn(), terminal.Cursor().col + 1) << Printable(text);
}

TEST(VtermAgreementTest, HandWrittenTexts) {
  const Text kTexts[] = {
      "\x1b[1;33;44mHELLO\x1b[0m world\r\n\x1b[31mred\x1b[5;10Hat 5,10\x1b[2Aup\x1b[3Bdown\x1b[4Cright\x1b[2Dleft",
      "\x1b[44m\x1b[2J\x1b[Hblue screen\x1b[10;1H\x1b[41mxx\x1b[K\x1b[12;70H\x1b[42m\x1b[K",
      "\x1b[23;1Hbottom\n\n\x1b[42mgreen\n\r\x1b[1;35mafter the scroll",
      "abc\bX\b\bYZ\r\b>\x1b[3;80H\bW",
      "\x1b[30;100H\x1b[1DX\x1b[0;0HY\x1b[0A\x1b[0B\x1b[0CZ",
      "\x1b[1m\x1b[30mdark grey\x1b[0;37;40m\x1b[1;30;47m grey on white \x1b[m plain",
  };
  for (const Text& text : kTexts) ExpectSameScreens(text);
}

// Random texts of the shared subset; the length of each printable run is
// chosen from our cursor so that no character lands in the last column.
class SubsetText {
 public:
  explicit SubsetText(uint32_t seed) : random_(seed) {}

  Text Make(int pieces) {
    VideoBuffer video;
    LocalScreen screen(video);
    screen.InitEmulator(0, kTextWindowLastRow);
    screen.EmulateText(kResetClearHome);
    Text text;
    for (int i = 0; i < pieces; ++i) {
      const Text piece = Piece(screen.CursorColumn());
      screen.EmulateText(piece);
      text += piece;
    }
    return text;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  Text Colours() {
    static constexpr int kRenditions[] = {0, 1, 30, 31, 32, 33, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 47};
    Text sgr = "\x1b[";
    for (int n = Pick(0, 3); n > 0; --n) sgr += std::to_string(kRenditions[Pick(0, 17)]) + (n > 1 ? ";" : "");
    return sgr + "m";
  }

  Text Run(int column) {
    const int room = kColumns - column;  // cells left before the last column
    Text run;
    for (int n = Pick(0, std::min(room, 30)); n > 0; --n) run += static_cast<char>(Pick(' ', '~'));
    return run;
  }

  Text Piece(int column) {
    switch (Pick(0, 11)) {
      case 0: return Colours();
      case 1: return "\x1b[" + std::to_string(Pick(0, 30)) + ";" + std::to_string(Pick(0, 90)) + "H";
      case 2: return "\x1b[" + std::to_string(Pick(0, 30)) + "ABCD"[Pick(0, 3)];
      case 3: return "\r";
      case 4: return "\n";
      case 5: return "\b" + Text(1, static_cast<char>(Pick('a', 'z')));
      case 6: return "\x1b[K";
      case 7: return Pick(0, 5) == 0 ? "\x1b[2J\x1b[H" : "\r\n";
      default: return Run(column);
    }
  }

  std::mt19937 random_;
};

TEST(VtermAgreementTest, RandomTextsOfTheSharedSubset) {
  SubsetText maker(20240601);
  for (int i = 0; i < 300; ++i) ExpectSameScreens(maker.Make(80));
}

}  // namespace
}  // namespace vorn
