// The local screen emulator as data: bytes in, cells, cursor and attribute
// out. The text window starts filled with dots and the status rows with a
// sentinel, so every case also shows what it left alone, and no case may
// touch rows 24 and 25.
#include <gtest/gtest.h>

#include <vector>

#include "door/terminal/LocalScreen.h"
#include "tests/art/GeneratedArt.h"

namespace vorn {
namespace {

using namespace std::string_literals;

constexpr uint8_t kSentinelAttribute = 0x4F;
constexpr int kAny = -1;  // a cell check that leaves the attribute unchecked

// Row and column are 1-based positions on the whole screen, even when a smaller text window is
// set. The text must fit on its row, since reading does not go on to the next one.
struct CellCheck {
  int row;
  int column;
  Text text;
  int attribute;  // of every cell of the text, or kAny
};

struct ScreenCase {
  const char* name;
  int16_t localAvatar;
  Text bytes;
  // Row, column and attribute are the state expected after all the bytes, not a starting point.
  // Each case begins at row 1, column 1 in attribute 7.
  int row;
  int column;
  int attribute;
  std::vector<CellCheck> cells;
};

class LocalScreenTest : public ::testing::Test {
 protected:
  // Puts the fixture back to a known state, so one test can run many cases in turn. The emulator
  // has to be set up again along with the cells, or the cursor, colour and insert mode of one case
  // would leak into the next.
  void Start(int16_t localAvatar) {
    for (int row = 1; row <= kScreenRows; ++row) {
      const bool status = row > kTextWindowLastRow;
      for (int column = 1; column <= kScreenColumns; ++column) {
        // A cell is two bytes, the character at its offset and the attribute right after it.
        video_.bytes[VideoBuffer::Offset(row, column)] = status ? '#' : '.';
        video_.bytes[VideoBuffer::Offset(row, column) + 1] = status ? kSentinelAttribute : 7;
      }
    }
    // Comes after the fill, and the cases still expect dots in the cells they did not write, so
    // InitEmulator must leave the cells as they are.
    screen_.InitEmulator(localAvatar, kTextWindowLastRow);
  }

  Text Cells(int row, int column, size_t length) const {
    Text text;
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(video_.CharAt(row, column + static_cast<int>(i))));
    return text;
  }

  void ExpectCells(const CellCheck& check) const {
    EXPECT_EQ(Cells(check.row, check.column, check.text.size()), check.text) << "at row " << check.row;
    // The characters are compared before this point, so kAny skips the colour check alone. The
    // area case uses it where one text spans cells of two attributes.
    if (check.attribute == kAny) return;
    for (size_t i = 0; i < check.text.size(); ++i) {
      EXPECT_EQ(video_.AttrAt(check.row, check.column + static_cast<int>(i)), check.attribute)
          << "attribute at row " << check.row << ", column " << check.column + i;
    }
  }

  void ExpectStatusRowsUntouched() const {
    for (int row = kTextWindowLastRow + 1; row <= kScreenRows; ++row) {
      EXPECT_EQ(Cells(row, 1, kScreenColumns), Text(kScreenColumns, '#')) << "status row " << row;
      // ASSERT stops at the first wrong attribute instead of reporting up to 80 of them. It leaves
      // this function only; the calling test goes on.
      for (int column = 1; column <= kScreenColumns; ++column) ASSERT_EQ(video_.AttrAt(row, column), kSentinelAttribute);
    }
  }

  void Check(const ScreenCase& c) {
    SCOPED_TRACE(c.name);
    Start(c.localAvatar);
    // The bytes go in with a single call. Sequences that arrive in two calls are covered by
    // SequenceSplitAcrossTextsIsCompleted.
    screen_.EmulateText(c.bytes);
    EXPECT_EQ(screen_.CursorRow(), c.row);
    EXPECT_EQ(screen_.CursorColumn(), c.column);
    EXPECT_EQ(screen_.CurrentAttribute(), c.attribute);
    for (const CellCheck& cell : c.cells) ExpectCells(cell);
    ExpectStatusRowsUntouched();
  }

  // Must stay declared above screen_: members are initialised in this order, and screen_ is
  // constructed from this buffer.
  VideoBuffer video_;
  LocalScreen screen_{video_};
};

// Defined above the case tables because they copy it while they are being initialised, and objects
// in one source file are initialised from top to bottom.
const Text kDots(kScreenColumns, '.');

// Texts holding a NUL carry the s suffix; without it the text would end at the NUL. TAB moves to
// the next column that is a multiple of 8, so 1 goes to 8 and 8 to 16, with 80 as the last stop.
// In the full-line row the 80th A already moves the cursor to row 2, CR keeps it there, and LF
// takes it to row 3, where B lands.
const ScreenCase kPlainCases[] = {
    {"printable text", 0, "AB", 1, 3, 7, {{1, 1, "AB.", 7}}},
    {"control codes without a meaning show as glyphs", 0, "\x07\x00\x1a"s, 1, 4, 7, {{1, 1, "\x07\x00\x1a."s, 7}}},
    {"CR goes to column 1", 0, "ABC\r", 1, 1, 7, {{1, 1, "ABC", 7}}},
    {"LF keeps the column", 0, "AB\n", 2, 3, 7, {{2, 1, "...", 7}}},
    {"LF on row 23 scrolls the window only", 0, "X\x1b[2;1HW\x1b[23;1HY\n", 23, 2, 7,
     {{1, 1, "W.", 7}, {22, 1, "Y.", 7}, {23, 1, Text(kScreenColumns, ' '), 7}}},
    {"TAB from column 1 stops at 8", 0, "\t", 1, 8, 7, {{1, 1, "........", 7}}},
    {"TAB from column 8 stops at 16", 0, "\x1b[1;8H\t", 1, 16, 7, {}},
    {"TAB from column 79 stops at 80", 0, "\x1b[1;79H\t", 1, 80, 7, {}},
    {"TAB from column 80 stays at 80", 0, "\x1b[1;80H\t", 1, 80, 7, {}},
    {"BS at column 1 does nothing", 0, "\b", 1, 1, 7, {{1, 1, "..", 7}}},
    {"BS blanks the cell it moves onto", 0, "\x1b[44mAB\b", 1, 2, 0x17, {{1, 1, "A", 0x17}, {1, 2, " ", 0x17}}},
    {"FF clears in cyan on black and keeps it", 0, "\x1b[1;31mAB\fZ", 1, 2, 3,
     {{1, 1, "Z", 3}, {1, 2, Text(79, ' '), 3}, {23, 1, Text(kScreenColumns, ' '), 3}}},
    {"a full line wraps at once, so CR LF leaves an empty row", 0, Text(kScreenColumns, 'A') + "\r\nB", 3, 2, 7,
     {{1, 1, Text(kScreenColumns, 'A'), 7}, {2, 1, kDots, 7}, {3, 1, "B.", 7}}},
    {"writing the last cell of row 23 scrolls", 0, "\x1b[23;80HZ", 23, 1, 7,
     {{22, 80, "Z", 7}, {23, 1, Text(kScreenColumns, ' '), 7}}},
    {"^V and ^Y are dropped with local AVATAR off", 0, "\x16\x19*", 1, 2, 7, {{1, 1, "*.", 7}}},
};

TEST_F(LocalScreenTest, PlainCharacters) {
  // Check names the failing row in its trace and starts afresh for each one, so rows can be added
  // or reordered freely.
  for (const ScreenCase& c : kPlainCases) Check(c);
}

// Colour numbers are mapped to attribute bits: 31 gives 4 and 42 gives 2 in the high half, hence
// 0x24. For 1;33;44 the foreground is 6 plus 8 for brightness on background 1, so 0x1E; reverse
// swaps 6 and 1 but leaves the 8, giving 0x69. In ESC [ ; 5 H the 5 becomes the row, as the empty
// parameter takes no place. Literals such as "\x0e" "B" are split because a hex escape would
// otherwise swallow the following hex digit.
const ScreenCase kAnsiCases[] = {
    {"ESC [ H homes", 0, "\x1b[5;5H\x1b[H", 1, 1, 7, {}},
    {"ESC [ r ; c H is 1-based", 0, "\x1b[12;15HX", 12, 16, 7, {{12, 15, "X", 7}}},
    {"ESC [ 30 ; 100 H stops at row 23, column 80", 0, "\x1b[30;100H", 23, 80, 7, {}},
    {"f moves like H", 0, "\x1b[3;4f", 3, 4, 7, {}},
    {"an empty parameter is not counted", 0, "\x1b[;5H", 5, 1, 7, {}},
    {"ESC [ 0 A moves up one row", 0, "\x1b[5;5H\x1b[0A", 4, 5, 7, {}},
    {"A stops at the top", 0, "\x1b[3;5H\x1b[9A", 1, 5, 7, {}},
    {"B stops at the bottom", 0, "\x1b[20;5H\x1b[9B", 23, 5, 7, {}},
    {"C stops at the right edge", 0, "\x1b[2;75H\x1b[9C", 2, 80, 7, {}},
    {"D stops at the left edge", 0, "\x1b[2;3H\x1b[D\x1b[9D", 2, 1, 7, {}},
    {"s and u save and restore", 0, "\x1b[5;10H\x1b[s\x1b[H\x1b[u", 5, 10, 7, {}},
    {"J clears in the current attribute and homes", 0, "\x1b[44mAB\x1b[5;5H\x1b[2J", 1, 1, 0x17,
     {{1, 1, Text(kScreenColumns, ' '), 0x17}, {23, 1, Text(kScreenColumns, ' '), 0x17}}},
    {"K blanks to the right edge and keeps the cursor", 0, "ABCDE\x1b[1;3H\x1b[41m\x1b[K", 1, 3, 0x47,
     {{1, 1, "AB", 7}, {1, 3, Text(78, ' '), 0x47}, {2, 1, ".", 7}}},
    {"ESC [ 1 ; 33 ; 44 m is yellow on blue", 0, "\x1b[1;33;44m", 1, 1, 0x1E, {}},
    {"then ESC [ 7 m swaps the colours, keeping the brightness", 0, "\x1b[1;33;44m\x1b[7m", 1, 1, 0x69, {}},
    {"ESC [ m resets", 0, "\x1b[1;31m\x1b[m", 1, 1, 7, {}},
    {"ESC [ 0 m resets", 0, "\x1b[1;31m\x1b[0m", 1, 1, 7, {}},
    {"5 sets blink", 0, "\x1b[5m", 1, 1, 0x87, {}},
    {"unknown renditions are ignored", 0, "\x1b[4;22;38;90m", 1, 1, 7, {}},
    {"colours come through the colour map", 0, "\x1b[31;42mX", 1, 2, 0x24, {{1, 1, "X", 0x24}}},
    {"an eleventh parameter is not stored", 0, "\x1b[0;0;0;0;0;0;0;0;0;0;31m", 1, 1, 7, {}},
    {"ESC [ 6 n changes nothing", 0, "AB\x1b[6n", 1, 3, 7, {{1, 1, "AB.", 7}}},
    {"music is swallowed", 0, "A\x1b[MFT120CDE\x0e" "B", 1, 3, 7, {{1, 1, "AB.", 7}}},
    {"music ended by an ESC starts a sequence", 0, "\x1b[MFabc\x1b[2;2HQ", 2, 3, 7, {{1, 1, "..", 7}, {2, 2, "Q", 7}}},
    {"ESC [ M without F is no music", 0, "\x1b[MX", 1, 2, 7, {{1, 1, "X.", 7}}},
    {"a new ESC abandons an open sequence", 0, "AB\x1b[3\x1b[2J", 1, 1, 7, {{1, 1, "   ", 7}}},
    {"ESC and a letter show the letter", 0, "\x1bx", 1, 2, 7, {{1, 1, "x.", 7}}},
    {"a number stops at 199: the next digit shows", 0, "\x1b[1999", 1, 2, 7, {{1, 1, "9.", 7}}},
    {"199 itself is still a count", 0, "\x1b[199C", 1, 80, 7, {}},
    {"an unknown final shows, with what follows", 0, "\x1b[?7h", 1, 4, 7, {{1, 1, "?7h.", 7}}},
};

TEST_F(LocalScreenTest, AnsiSequences) {
  for (const ScreenCase& c : kAnsiCases) Check(c);
}

// Scroll parameters are lines, top, left, bottom, right. Scrolling rows 1 to 4 down by 2 moves 1
// and 2 to rows 3 and 4 and loses the 3. The nested pattern is 8 bytes long and expands to XababY;
// shown twice, it fills 12 cells and leaves the cursor in column 13. The expansion limit is 255 *
// 255 = 65025 bytes, which is 812 full rows and 65 cells more, so the cursor ends in column 66 of
// row 23.
const ScreenCase kAvatarCases[] = {
    {"^V ^A with local AVATAR off shows the glyphs", 0, "\x16\x01\x1f", 1, 3, 7, {{1, 1, "\x01\x1f.", 7}}},
    {"^V ^A sets the attribute", 1, "\x16\x01\x1fX", 1, 2, 0x1F, {{1, 1, "X", 0x1F}}},
    {"parameter bytes are raw, ESC included", 1, "\x16\x01\x1bX", 1, 2, 0x1B, {{1, 1, "X", 0x1B}}},
    {"^V ^B sets blink", 1, "\x16\x02", 1, 1, 0x87, {}},
    {"^V ^C ^D ^E ^F move within the window", 1, "\x16\x03\x16\x05\x16\x04\x16\x04\x16\x06\x16\x06", 3, 3, 7, {}},
    {"^V ^G blanks to the right edge", 1, "ABC\x16\x08\x01\x02\x16\x07", 1, 2, 7, {{1, 1, "A", 7}, {1, 2, Text(79, ' '), 7}}},
    {"^V ^H goes to a screen position", 1, "\x16\x08\x05\x0aX", 5, 11, 7, {{5, 10, "X", 7}}},
    {"^V ^H outside the screen is clamped", 1, "\x16\x08\xff\x00"s, 23, 1, 7, {}},
    {"^V ^I inserts until another command", 1, "ABC\x16\x08\x01\x01\x16\x09X\x16\x01\x07Y", 1, 3, 7, {{1, 1, "XYBC.", 7}}},
    {"insert mode pushes the right-edge cell out", 1, "\x16\x08\x01\x4fZW\x16\x08\x01\x4f\x16\x09X", 1, 80, 7, {{1, 78, ".XZ", 7}}},
    {"^V ^N deletes at the cursor", 1, "ABCD\x16\x08\x01\x02\x16\x0e", 1, 2, 7, {{1, 1, "ACD..", 7}, {1, 80, " ", 7}}},
    {"^V ^L blanks an area in its attribute", 1, "\x16\x08\x02\x02\x16\x0c\x1f\x02\x03", 2, 2, 7,
     {{2, 1, ".   .", kAny}, {3, 1, ".   .", kAny}, {4, 1, ".....", 7}, {2, 2, "   ", 0x1F}, {3, 2, "   ", 0x1F}}},
    {"^V ^M fills an area clipped to the window", 1, "\x16\x08\x16\x4f\x16\x0d\x4e#\x09\x09", 22, 79, 7,
     {{22, 79, "##", 0x4E}, {23, 79, "##", 0x4E}, {22, 78, ".", 7}}},
    {"an area of 0 lines changes nothing", 1, "\x16\x0c\x1f\x00\x05"s, 1, 1, 7, {{1, 1, ".....", 7}}},
    {"^V ^J scrolls an area up", 1, "1\r\n2\r\n3\x16\x0a\x01\x01\x01\x03\x01", 3, 2, 7,
     {{1, 1, "2", 7}, {2, 1, "3", 7}, {3, 1, " ", 7}, {1, 2, ".", 7}}},
    {"^V ^K scrolls an area down", 1, "1\r\n2\r\n3\x16\x0b\x01\x01\x01\x03\x01", 3, 2, 7,
     {{1, 1, " ", 7}, {2, 1, "1", 7}, {3, 1, "2", 7}}},
    {"^V ^K scrolls full rows down", 1, "1\r\n2\r\n3\x16\x0b\x02\x01\x01\x04\x50", 3, 2, 7,
     {{1, 1, Text(80, ' '), 7}, {2, 1, Text(80, ' '), 7}, {3, 1, "1.", 7}, {4, 1, "2.", 7}, {5, 1, ".", 7}}},
    {"a scroll of 0 lines blanks the area", 1, "12\x16\x0a\x00\x01\x01\x01\x01"s, 1, 3, 7, {{1, 1, " 2", 7}}},
    {"scroll corners outside the screen are clamped", 1, "1\x16\x0a\x01\x00\x00\xff\xff"s, 1, 2, 7,
     {{1, 1, kDots, 7}, {23, 1, Text(kScreenColumns, ' '), 7}}},
    {"inverted scroll corners change nothing", 1, "1\r\n2\x16\x0a\x01\x02\x01\x01\x01", 2, 2, 7, {{1, 1, "1", 7}, {2, 1, "2", 7}}},
    {"an unknown command byte shows, the ^V is dropped", 1, "\x16Q", 1, 2, 7, {{1, 1, "Q.", 7}}},
    {"^Y with count 100 wraps", 1, "\x19*\x64", 2, 21, 7, {{1, 1, Text(80, '*'), 7}, {2, 1, Text(20, '*') + ".", 7}}},
    {"^Y with count 100 on row 23 scrolls", 1, "\x1b[23;1H\x19*\x64", 23, 21, 7,
     {{22, 1, Text(80, '*'), 7}, {23, 1, Text(20, '*') + " ", 7}}},
    {"^Y writes control codes as glyphs", 1, "\x19\x0d\x02", 1, 3, 7, {{1, 1, "\x0d\x0d.", 7}}},
    {"^Y does not insert", 1, "AB\x16\x08\x01\x01\x16\x09\x19-\x01", 1, 2, 7, {{1, 1, "-B.", 7}}},
    {"^V ^Y repeats a pattern", 1, "\x16\x19\x02" "AB\x03", 1, 7, 7, {{1, 1, "ABABAB.", 7}}},
    {"a pattern may hold codes", 1, "\x16\x19\x03*\r\n\x03", 4, 1, 7, {{1, 1, "*.", 7}, {2, 1, "*.", 7}, {3, 1, "*.", 7}}},
    {"a pattern may set colours", 1, "\x16\x19\x04\x16\x01\x1eQ\x02", 1, 3, 0x1E, {{1, 1, "QQ", 0x1E}}},
    {"a nested pattern is expanded", 1, "\x16\x19\x08X\x16\x19\x02" "ab\x02Y\x02", 1, 13, 7, {{1, 1, "XababYXababY.", 7}}},
    {"a pattern of length 0 takes its count and shows nothing", 1, "\x16\x19\x00\x05Z"s, 1, 2, 7, {{1, 1, "Z.", 7}}},
    {"a count of 0 shows nothing", 1, "\x16\x19\x01" "A\x00Z"s, 1, 2, 7, {{1, 1, "Z.", 7}}},
    {"a nested repeat cut short is dropped", 1, "\x16\x19\x04" "A\x16\x19\x05\x02Z", 1, 4, 7, {{1, 1, "AAZ.", 7}}},
    {"nested expansion stops at 255 x 255 bytes (not 255 x 255 x 255)", 1,
     "\x16\x19\x09\x16\x19\x05\x16\x19\x01x\xff\xff\xff", 23, 66, 7,
     {{22, 1, Text(80, 'x'), 7}, {23, 1, Text(65, 'x') + " ", 7}}},
    {"a repeat formed across passes is not nested", 1, "\x16\x19\x04\x19\x01\x01\x16\x03Z", 1, 4, 7,
     {{1, 1, "\x01\x01Z.", 7}}},
};

TEST_F(LocalScreenTest, AvatarCommands) {
  for (const ScreenCase& c : kAvatarCases) Check(c);
}

// A sequence cut anywhere between two texts ends as if it came in one.
TEST_F(LocalScreenTest, SequenceSplitAcrossTextsIsCompleted) {
  // Passes through each kind of open state: a colour sequence, music, a repeated pattern and a
  // cursor move. A and B are followed by xy twice, the music leaves no cells, and Z lands at row
  // 3, column 4.
  const Text whole = "A\x1b[1;31mB\x1b[MFCDE\x0e\x16\x19\x02xy\x02\x16\x08\x03\x04Z";
  Start(1);
  screen_.EmulateText(whole);
  const Text expected = Cells(1, 1, kScreenColumns) + Cells(3, 1, kScreenColumns);
  const int16_t attribute = screen_.CurrentAttribute();
  // The cut runs from 1 to one less than the size, so neither half is empty and each inner
  // boundary is tried once.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    Start(1);
    screen_.EmulateText(whole.substr(0, cut));
    screen_.EmulateText(whole.substr(cut));
    EXPECT_EQ(Cells(1, 1, kScreenColumns) + Cells(3, 1, kScreenColumns), expected);
    EXPECT_EQ(screen_.CurrentAttribute(), attribute);
    EXPECT_EQ(screen_.CursorRow(), 3);
    EXPECT_EQ(screen_.CursorColumn(), 5);
  }
  // The loop only shows that split and whole runs agree, which would also hold if both were wrong.
  // These two checks pin the outcome itself; 0x0C is red, 4, plus 8 for brightness, read from the
  // screen of the last cut.
  EXPECT_EQ(expected.substr(0, 6), "ABxyxy");
  EXPECT_EQ(video_.AttrAt(1, 2), 0x0C);
}

TEST_F(LocalScreenTest, WindowBoundsEveryMoveWrapAndScroll) {
  Start(0);
  // The order is left, top, right, bottom: columns 10 to 20 and rows 5 to 8. Setting the window
  // also moves the cursor to its top left corner, and the cursor is reported in screen positions.
  screen_.SetWindow(10, 5, 20, 8);
  EXPECT_EQ(screen_.CursorRow(), 5);
  EXPECT_EQ(screen_.CursorColumn(), 10);
  screen_.EmulateText("\x1b[2;3HX");  // window-relative
  // Row 2 and column 3 of the window are row 5 + 2 - 1 = 6 and column 10 + 3 - 1 = 12 of the
  // screen.
  EXPECT_EQ(video_.CharAt(6, 12), 'X');
  screen_.EmulateText("\x1b[99;99H");
  EXPECT_EQ(screen_.CursorRow(), 8);
  EXPECT_EQ(screen_.CursorColumn(), 20);
  screen_.EmulateText("YZ");  // Y in the last cell: the window scrolls, Z starts its new bottom row
  EXPECT_EQ(video_.CharAt(7, 20), 'Y');
  EXPECT_EQ(video_.CharAt(8, 10), 'Z');
  // The scroll moved X up from row 6 to row 5 and Y from row 8 to row 7.
  EXPECT_EQ(video_.CharAt(5, 12), 'X');
  // Column 9 lies just left of the window and keeps its dot, while column 11 was blanked by the
  // scroll.
  EXPECT_EQ(Cells(8, 9, 3), ".Z ");
  EXPECT_EQ(Cells(4, 1, kScreenColumns), kDots);
  EXPECT_EQ(Cells(9, 1, kScreenColumns), kDots);
  screen_.EmulateText("\f");
  // The clear covers the 11 columns from 10 to 20; the dots in columns 9 and 21 survive on either
  // side.
  EXPECT_EQ(Cells(6, 9, 13), "." + Text(11, ' ') + ".");
  EXPECT_EQ(Cells(9, 1, kScreenColumns), kDots);
  ExpectStatusRowsUntouched();
}

TEST_F(LocalScreenTest, WindowOutsideTheTextRowsFallsBackToTheWholeTextWindow) {
  // One fault per row: left below 1, right beyond 80, bottom on each of the two status rows, left
  // past right, and top past bottom.
  const struct {
    int16_t left, top, right, bottom;
  } kBadWindows[] = {{0, 1, 80, 23}, {1, 1, 81, 23}, {1, 1, 80, 24}, {1, 1, 80, 25}, {5, 1, 4, 23}, {1, 9, 80, 8}};
  for (const auto& w : kBadWindows) {
    SCOPED_TRACE(::testing::Message() << w.left << "," << w.top << "," << w.right << "," << w.bottom);
    Start(0);
    // Moves the cursor away from home first, so that finding it at row 1, column 1 afterwards
    // shows that a refused window still resets it.
    screen_.EmulateText("\x1b[5;5H");
    screen_.SetWindow(w.left, w.top, w.right, w.bottom);
    EXPECT_EQ(screen_.CursorRow(), 1);
    EXPECT_EQ(screen_.CursorColumn(), 1);
    // Goes to the bottom right corner, scrolls and clears. With a bottom of 24 or 25 taken as
    // given, this would reach the status rows.
    screen_.EmulateText("\x1b[99;99H\n\f");
    EXPECT_EQ(Cells(23, 1, kScreenColumns), Text(kScreenColumns, ' '));
    ExpectStatusRowsUntouched();
  }
}

// ANSI art, whole and with its SAUCE record: nothing reaches the status rows.
TEST_F(LocalScreenTest, AnsiArtStaysInTheWindow) {
  for (const art::ArtPiece& piece : art::GeneratedArt()) {
    SCOPED_TRACE(piece.name);
    const Text& art = piece.bytes;
    // With local AVATAR on, any ^V and ^Y bytes in the art act as commands, so each piece runs in
    // both modes. What is drawn is not compared; the cursor must stay within the text window and
    // the status rows must be unchanged.
    for (int16_t avatar : {0, 1}) {
      Start(avatar);
      screen_.EmulateText(art);
      EXPECT_GE(screen_.CursorRow(), 1);
      EXPECT_LE(screen_.CursorRow(), kTextWindowLastRow);
      EXPECT_GE(screen_.CursorColumn(), 1);
      EXPECT_LE(screen_.CursorColumn(), kScreenColumns);
      ExpectStatusRowsUntouched();
    }
  }
}

}  // namespace
}  // namespace vorn
