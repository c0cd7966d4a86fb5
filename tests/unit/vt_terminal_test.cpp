// The VT terminal layer: tables of the door's bytes in and the bytes a
// VT-style terminal gets out, each cut in two at every point; and a whole
// call, screen by screen, shown by libvterm (which takes FF as a line feed
// and wraps late, as xterm does) through the layer against the same call
// shown by a BBS terminal (the door's own emulator) without it.
#include <gtest/gtest.h>

#include "app/SignUpDoor.h"
#include "door/terminal/LocalScreen.h"
#include "platform/line/Cp437Glyphs.h"
#include "platform/line/LineLayers.h"
#include "platform/sim/SimMachine.h"
#include "tests/unit/EveryCut.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"
#include "tests/unit/VtermScreen.h"

namespace vorn {
namespace {

using namespace std::string_literals;
using testing::ForEachCut;
using testing::LookAlike;
using testing::ScreenCell;
using testing::VtermScreen;

struct LayerCase {
  const char* name;
  Text from;
  Text to;
};

void PrintTo(const LayerCase& c, std::ostream* out) { *out << c.name; }

const Text kCyanClearAndHome = "\x1b[0;36;40m\x1b[2J\x1b[H";

const LayerCase kEncodeCases[] = {
    {"text, colours and moves pass", "\x1b[1;33mHello\x1b[5;10H\x1b[2Aup\x1b[K\r\n", "\x1b[1;33mHello\x1b[5;10H\x1b[2Aup\x1b[K\r\n"},
    {"FF clears and homes in the colours it leaves", "\fPress P to Pause\r\n", kCyanClearAndHome + "Press P to Pause\r\n"},
    {"a reset and ESC [2J home too", "\x1b[0m\x1b[2Jx", "\x1b[0m\x1b[2J\x1b[Hx"},
    {"every ESC [ J clears the whole screen", "\x1b[J\x1b[1J", "\x1b[2J\x1b[H\x1b[2J\x1b[H"},
    {"a character in column 80 wraps at once", "\x1b[5;79HAB", "\x1b[5;79HAB\r\n"},
    {"a full line and CR LF leave an empty row", Text(80, 'x') + "\r\n", Text(80, 'x') + "\r\n\r\n"},
    {"a move forward to column 80 is no wrap", "\x1b[1;70H\x1b[20CZ", "\x1b[1;70H\x1b[20CZ\r\n"},
    {"BS blanks the cell, and does nothing in column 1", "ab\b\r\b", "ab\b \b\r"},
    {"TAB goes to 8, 16, ... 80", "\tabcdefghi\t\x1b[1;79H\t", "\x1b[8G" "abcdefghi\x1b[24G\x1b[1;79H\x1b[80G"},
    {"a restore moves the cursor only: the colours in force stay", "\x1b[1;31;44m\x1b[s\x1b[0mX\x1b[u",
     "\x1b[1;31;44m\x1b" "7\x1b[0mX\x1b" "8\x1b[0;37;40m"},
    {"a restore after FF restores cyan on black", "\x1b[s\f\x1b[u", "\x1b" "7" + kCyanClearAndHome + "\x1b" "8\x1b[0;36;40m"},
    {"reverse swaps the colours in force", "\x1b[32;41;7m\x1b[s\x1b[u", "\x1b[32;41;7m\x1b" "7\x1b" "8\x1b[0;31;42m"},
    {"ANSI music is held back", "a\x1b[MFT120 L4 CDE\x0e" "b\x1b[MF O3 C\x1b[1mc", "ab\x1b[1mc"},
    {"ESC [ M without F is no line deletion", "\x1b[Mx", "x"},
    {"control codes a BBS terminal draws are left out, BEL rings", "a\x01\x0e\x0f\x16\x7f" "b\a", "ab\a"},
    {"other sequences pass as they are", "\x1b[?25l\x1b[6n\x1b" "7\x1b" "c", "\x1b[?25l\x1b[6n\x1b" "7\x1b" "c"},
    {"a runaway sequence ends, the rest is text", "\x1b[" + Text(70, '1') + "mz", Text(8, '1') + "mz"},
    {"a control code cuts a sequence short, and joins nothing to it", "\x1b[2\0MFx\x1b[5\r"s, "MFx\r"s},
};

class VtEncodeTest : public ::testing::TestWithParam<LayerCase> {};

TEST_P(VtEncodeTest, GivesTheBytesWhereverWritesSplitThem) {
  const LayerCase& c = GetParam();
  ForEachCut(c.from, [&](std::string_view first, std::string_view second) {
    VtTerminal layer;
    Text out;
    layer.Encode(first, out);
    layer.Encode(second, out);
    EXPECT_EQ(out, c.to) << "cut at " << first.size();
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, VtEncodeTest, ::testing::ValuesIn(kEncodeCases));

// The caller's keys pass as they are: Enter, a lone LF's too, is the key
// assembly's (EnterKey).
TEST(VtTerminalTest, TheCallersKeysPassAsTheyAre) {
  const Text typed = "a\nb\r\nc\r\n\n\x1b[D";
  Text keys, replies;
  VtTerminal().Decode(typed, keys, replies);
  EXPECT_EQ(keys, typed);
  EXPECT_EQ(replies, "");
}

constexpr int kRows = 25;
constexpr int kColumns = 80;
// A BBS terminal: the door's own emulator on a screen of 25 rows, drawing
// CP437.
struct BbsScreen {
  BbsScreen() { screen.InitEmulator(0, kRows); }

  ScreenCell At(int row, int column) const {
    const int attribute = video.AttrAt(row, column);
    return {Cp437Glyph(video.CharAt(row, column)), attribute & 0x0F, (attribute >> 4) & 0x07};
  }

  VideoBuffer video;
  LocalScreen screen{video};
};

// The first cell where the two screens differ, or "".
std::string Difference(const BbsScreen& bbs, const VtermScreen& vt) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenCell ours = bbs.At(row, column), theirs = vt.At(row, column);
      if (LookAlike(ours, theirs)) continue;
      return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": BBS " +
             std::to_string(ours.character) + " " + std::to_string(ours.foreground) + "/" +
             std::to_string(ours.background) + ", VT " + std::to_string(theirs.character) + " " +
             std::to_string(theirs.foreground) + "/" + std::to_string(theirs.background);
    }
  }
  if (bbs.screen.CursorRow() != vt.Cursor().row + 1 || bbs.screen.CursorColumn() != vt.Cursor().col + 1) {
    return "cursor: BBS " + std::to_string(bbs.screen.CursorRow()) + "," + std::to_string(bbs.screen.CursorColumn()) +
           ", VT " + std::to_string(vt.Cursor().row + 1) + "," + std::to_string(vt.Cursor().col + 1);
  }
  return "";
}

// One step of the call: once the door waits with `shown` on the screen, the
// caller types `keys` (and the sysop presses `altKey`, if any).
struct CallStep {
  const char* shown;
  Text keys;
  uint8_t altKey = 0;
  uint8_t sysopKey = 0;
};

std::string ShownText(const SimMachine& sim) {
  std::string text;
  for (int row = 1; row <= kRows; ++row) text += sim.RowText(row) + "\n";
  return text;
}

Text DoorSysOfAnsiCaller() {
  Text lines[20] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y", "ANNA BERG"};
  for (int i = 10; i < 18; ++i) lines[i] = "0";
  lines[18] = "60";
  lines[19] = "GR";
  Text file;
  for (const Text& line : lines) file += line + "\r\n";
  return file;
}

// The whole call: the title, the menu, the form with Backspace and ESC and a
// field typed past its end, the saved notice, a list with an item that ends
// in column 80, a chat with a word wrapped at the 80th character, a line of
// 80 characters and Enter, one of 85 without a blank and Backspaces, a TAB,
// the information screen and the quit. At every wait the two screens must agree.
TEST(VtTerminalTest, AWholeCallShowsOnAVtTerminalAsOnABbsTerminal) {
  testing::TempDoorDirectory dir;
  dir.CopyScreenFiles();
  dir.Write("DOOR.SYS", DoorSysOfAnsiCaller());
  const Text listed = "Dark Rider\r\nDR\r\n" + Text(25, 'W') + "\r\n";
  dir.Write("PLAYERS.LST", listed);
  const std::vector<CallStep> steps = {
      {"Press ENTER to continue", "\r"},
      {"REGISTER FOR PLAY", "\r"},
      {"R E G I S T E R", "Ann\b\bnna Berg\rAB\x1b" "ab\r" + Text(30, 'Z') + "\r"},
      {"REGISTER FOR PLAY", "2\r"},
      {"T H E   P L A Y E R S", "", scan::kAltC},
      {"Sysop Chat Mode", Text(70, 'a') + " wrapped word\r" + Text(80, 'b') + "\rx\r" + Text(85, 'c') + "\b\b\b\b\b\b\b\b\r\tx"},
      {"Sysop Chat Mode", "", 0, '\x1b'},
      {"Sysop Chat Mode Ended", "\r"},
      {"REGISTER FOR PLAY", "22\r"},
      {"A B O U T", "\r"},
      {"REGISTER FOR PLAY", "222\r"},
  };
  SimMachine sim;
  BbsScreen bbs;
  VtermScreen vt(kRows, kColumns, true);  // FF a line feed, the wrap deferred
  LineLayers layers({std::string(kRawProtocol), LineSetTo(LineCharset::kUtf8, LineInput::kAsOutput, LineTerminal::kVt)});
  size_t next = 0;
  int screens = 0;
  std::function<void(SimMachine&)> atWait = [&](SimMachine& machine) {
    const Text sent = machine.TakeSent();
    bbs.screen.EmulateText(sent);
    Text shown;
    layers.Encode(sent, shown);
    vt.Feed(shown);
    const std::string difference = Difference(bbs, vt);
    EXPECT_EQ(difference, "") << "at the wait for step " << next << " (" << (next < steps.size() ? steps[next].shown : "end") << ")";
    ++screens;
    if (next < steps.size() && ShownText(machine).find(steps[next].shown) != std::string::npos) {
      const CallStep& step = steps[next++];
      if (step.altKey != 0) machine.PressAlt(step.altKey);
      if (step.sysopKey != 0) machine.PressKey(step.sysopKey);
      machine.CallerSends(step.keys);
    }
    machine.OnIdle(atWait);
  };
  sim.OnIdle(atWait);
  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
  EXPECT_EQ(next, steps.size()) << "the call stopped before every step ran";
  EXPECT_EQ(testing::FileBytes("PLAYERS.LST"), listed + "Anna Berg\r\nab\r\n" + Text(17, 'Z') + "\r\n");
  EXPECT_GT(screens, 10);
}

}  // namespace
}  // namespace vorn
