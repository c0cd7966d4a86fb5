// The terminal codes per emulation level, as the bytes the caller gets, on a
// door started on the simulated machine. The local screen interprets AVATAR
// here, so that the attribute SetColor reads follows the codes it sends at
// every level; the starting attribute and cursor are put on the local screen
// only, so that the caller's bytes are the codes alone.
#include <gtest/gtest.h>

#include "door/terminal/TerminalCodes.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using namespace std::string_literals;
using testing::DoorHarness;

constexpr int16_t kPlainLevel = 0;
constexpr int16_t kAnsiLevel = 1;
constexpr int16_t kAvatarLevel = 2;

class TerminalCodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Prepare sets the starting attribute with an AVATAR code, so the local screen has to
    // interpret AVATAR even in the ANSI and plain cases.
    h_.tables.settings[19] = 1;  // local AVATAR on
    ASSERT_EQ(h_.Start(), std::nullopt);
    // Drops what Start sent, so that the first check sees only the codes of its own case.
    h_.sim.TakeSent();
  }

  // The attribute travels as one raw byte, background times 16 plus foreground: 0x1E is 14 on 1.
  // Each case calls this first, since all cases of a test share one door and would otherwise start
  // where the last one ended.
  void Prepare(int16_t level, int attribute, int row = 1, int column = 1) {
    h_.door.EmulationLevel = level;
    h_.door.screen.EmulateText(Text{22, 1, static_cast<char>(attribute)} + "\x1b[" + std::to_string(row) + ";" +
                               std::to_string(column) + "H");
  }

  DoorHarness h_;
};

struct ColourCase {
  const char* name;
  int16_t level;
  int startAttribute;
  int16_t foreground;
  int16_t background;
  Text sent;
  int endAttribute;
};

// Colours are numbered as in PC attributes, where 1 is blue and 4 is red; ANSI numbers them the
// other way round, hence 44 for blue and 41 for red. In the second case 31 is 15 on 1. Going to 7
// means turning bright off with ESC [0m, which also drops the blue, so 44 is sent although the
// background asked for was already there; the end is 1 * 16 + 7 = 0x17.
const ColourCase kColourCases[] = {
    {"ANSI: bright on, foreground, no background", kAnsiLevel, 7, 15, 0, "\x1b[1m\x1b[37m", 15},
    {"ANSI: the reset leaves black, so blue goes again", kAnsiLevel, 31, 7, 1, "\x1b[0m\x1b[37m\x1b[44m", 0x17},
    {"ANSI: the colour in force sends nothing", kAnsiLevel, 11, 11, 0, "", 11},
    {"ANSI: bright to bright needs no brightness code", kAnsiLevel, 15, 12, 0, "\x1b[31m", 12},
    {"ANSI: background alone", kAnsiLevel, 7, 7, 4, "\x1b[41m", 0x47},
    {"ANSI: background 12 goes out as red", kAnsiLevel, 7, 2, 12, "\x1b[32m\x1b[41m", 0x42},
    {"ANSI: background 9 goes out as blue, without blink", kAnsiLevel, 7, 7, 9, "\x1b[44m", 0x17},
    {"AVATAR: the attribute byte", kAvatarLevel, 3, 11, 0, "\x16\x01\x0b", 11},
    {"AVATAR: 2 on 12 is 194", kAvatarLevel, 7, 2, 12, "\x16\x01\xc2", 194},
    {"AVATAR: the attribute in force sends nothing", kAvatarLevel, 0x1E, 14, 1, "", 0x1E},
    {"a level above 2 is AVATAR", 5, 7, 15, 1, "\x16\x01\x1f", 0x1F},
    {"plain text sends nothing", kPlainLevel, 7, 15, 1, "", 7},
    {"a negative level is plain text", -1, 7, 15, 1, "", 7},
};

TEST_F(TerminalCodesTest, SetColorSendsOnlyWhatChanges) {
  for (const ColourCase& c : kColourCases) {
    SCOPED_TRACE(c.name);
    Prepare(c.level, c.startAttribute);
    SetColor(h_.door, c.foreground, c.background);
    EXPECT_EQ(h_.sim.TakeSent(), c.sent);
    EXPECT_EQ(h_.door.screen.CurrentAttribute(), c.endAttribute);
  }
}

struct GotoCase {
  const char* name;
  int16_t level;
  int fromRow, fromColumn;
  int16_t row, column;
  Text sent;
  int endRow, endColumn;
};

// Without cursor codes the move is made of CR LF and blanks, so the cursor ends one past the
// column asked for. From row 3 to 5 two CR LF lead to column 1 and 10 blanks to column 11; on the
// same row, from 7 to 10, it takes 10 - 7 + 1 = 4 blanks.
const GotoCase kGotoCases[] = {
    {"ANSI", kAnsiLevel, 1, 1, 12, 15, "\x1b[12;15H", 12, 15},
    {"AVATAR", kAvatarLevel, 1, 1, 12, 15, "\x16\x08\x0c\x0f", 12, 15},
    {"plain: down two rows, then as many blanks as the column", kPlainLevel, 3, 7, 5, 10, "\r\n\r\n" + Text(10, ' '), 5, 11},
    {"plain: same row, blanks to one past the column", kPlainLevel, 5, 7, 5, 10, Text(4, ' '), 5, 11},
    {"plain: up and left sends nothing", kPlainLevel, 6, 20, 5, 10, "", 6, 20},
    {"plain: a negative level", -2, 1, 1, 2, 1, "\r\n ", 2, 2},
};

TEST_F(TerminalCodesTest, GotoXYPerLevel) {
  for (const GotoCase& c : kGotoCases) {
    SCOPED_TRACE(c.name);
    Prepare(c.level, 7, c.fromRow, c.fromColumn);
    GotoXY(h_.door, c.row, c.column);
    EXPECT_EQ(h_.sim.TakeSent(), c.sent);
    EXPECT_EQ(h_.door.screen.CursorRow(), c.endRow);
    EXPECT_EQ(h_.door.screen.CursorColumn(), c.endColumn);
  }
}

// The start, 0x1E at row 9, column 9, differs from every expected end, so a clear that left the
// attribute or the cursor alone would fail.
TEST_F(TerminalCodesTest, ClearScreenPerLevelRedrawsTheStatusRows) {
  const struct {
    int16_t level;
    Text sent;
    int attribute;
  } kCases[] = {{kAnsiLevel, "\x1b[0m\x1b[2J", 7}, {kAvatarLevel, "\f", 3}, {kPlainLevel, "\f", 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.level);
    Prepare(c.level, 0x1E, 9, 9);
    // Wiped first, so that the text found in these rows below can only come from the redraw. The
    // exact match on the sent bytes also shows that the redraw stays local.
    BlankRows(h_.sim.Video(), 24, 25, 0);
    ClearScreen(h_.door);
    EXPECT_EQ(h_.sim.TakeSent(), c.sent);
    EXPECT_EQ(h_.door.screen.CurrentAttribute(), c.attribute);
    EXPECT_EQ(h_.door.screen.CursorRow(), 1);
    EXPECT_EQ(h_.door.screen.CursorColumn(), 1);
    EXPECT_EQ(h_.sim.RowText(24), h_.door.messages[24]);
    EXPECT_NE(h_.sim.RowText(25).find("John Smith"), std::string::npos);
  }
}

struct CentreCase {
  int16_t level;
  size_t length;
  Text prefix;
};

// For 30 characters ANSI moves (78 - 30) / 2 = 24 columns to the right, and AVATAR names column 25
// (0x19) outright, after 22, 8 and the row, which is 22 again because Prepare put the cursor
// there. Lengths 77 and 78 both give a move of 0, as the half is rounded down.
const CentreCase kCentreCases[] = {
    {kAnsiLevel, 30, "\x1b[24C"},
    {kAnsiLevel, 0, "\x1b[39C"},
    {kAnsiLevel, 77, "\x1b[0C"},
    {kAnsiLevel, 78, "\x1b[0C"},
    {kAnsiLevel, 79, "\x1b[-1C"},
    {kAnsiLevel, 80, "\x1b[-1C"},
    {kAnsiLevel, 81, ""},
    {kAvatarLevel, 30, "\x16\x08\x16\x19"},
    {kAvatarLevel, 80, "\x16\x08\x16\x00"s},
    {kAvatarLevel, 200, "\x16\x08\x16\x01"},
    {kPlainLevel, 30, "\r" + Text(25, ' ')},
    {kPlainLevel, 79, "\r"},
    {kPlainLevel, 81, "\r"},
};

TEST_F(TerminalCodesTest, CentreTextPrefixPerLevel) {
  for (const CentreCase& c : kCentreCases) {
    SCOPED_TRACE(::testing::Message() << "level " << c.level << ", length " << c.length);
    Prepare(c.level, 7, 22, 1);
    const Text text(c.length, 'T');
    EXPECT_EQ(CentreText(h_.door, text), c.prefix + text);
    // CentreText only returns the codes with the text; sending them is left to its caller.
    EXPECT_EQ(h_.sim.TakeSent(), "");
  }
}

}  // namespace
}  // namespace vorn
