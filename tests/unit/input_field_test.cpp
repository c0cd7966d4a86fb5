// The field editor on the simulated machine: the bytes a caller sees for
// each way of typing into a field, the text it returns, and the colours it
// draws in and puts back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/terminal/InputField.h"
#include "door/terminal/TerminalCodes.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using testing::DoorHarness;

const Text kRubOut = "\b \b";
const Text kPrompt = "Name: ";

Text Repeat(const Text& text, int times) {
  Text all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// The field as drawn: blanks, then the cursor back to its start.
Text Bar(int length) { return Text(static_cast<size_t>(length), ' ') + "\x1b[" + std::to_string(length) + "D"; }

// Local keys; a NUL is followed by the scan code of an extended key.
void PressLocal(SimMachine& sim, TextView keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0') {
      sim.PressExtended(static_cast<uint8_t>(keys[++i]));
    } else {
      sim.PressKey(static_cast<uint8_t>(keys[i]));
    }
  }
}

struct FieldCase {
  const char* name;
  int16_t length;
  Text caller;  // bytes the caller sends
  Text local;   // keys the sysop types
  Text result;
  Text echo;    // what follows the bar on the caller's line
};

const FieldCase kFieldCases[] = {
    {"30 letters into 25", 25, "abcdefghijklmnopqrstuvwxyzABCD\r", "", "abcdefghijklmnopqrstuvwxy",
     "abcdefghijklmnopqrstuvwxy\r\n"},
    {"BS drops the last letter", 25, "abc\b\r", "", "ab", "abc" + kRubOut + "\r\n"},
    {"BS on an empty field does nothing", 25, "\b\bx\r", "", "x", "x\r\n"},
    {"ESC after 5 letters wipes them", 25, "hello\x1b\r", "", "", "hello" + Repeat(kRubOut, 5) + "\r\n"},
    {"typing goes on after ESC", 25, "hello\x1b" "ab\r", "", "ab", "hello" + Repeat(kRubOut, 5) + "ab\r\n"},
    {"a full field drops silently, BS still works", 3, "abcd\bx\r", "", "abx", "abc" + kRubOut + "x\r\n"},
    {"length -10 upper-cases and takes 10", -10, "abcdefghijkl\r", "", "ABCDEFGHIJ", "ABCDEFGHIJ\r\n"},
    {"upper case changes ASCII letters only", -10, "a1\x82z\r", "", "A1\x82Z", "A1\x82Z\r\n"},
    {"length 0 takes nothing", 0, "abc\r", "", "", "\r\n"},
    {"a caller's Up, Right, Home, End, Insert, F1 arriving whole do nothing", 25,
     "ab\x1b[A\x1b[C\x1b[H\x1bOH\x1b[F\x1b[4~\x1b[2~\x1bOP\x1b[[A\x1b[1;5A\r", "", "ab", "ab\r\n"},
    {"a caller's Left and Delete rub out like BS", 25, "abcd\x1b[D\x1b[3~x\x1bOD\x1b[1;5D\x1b[3;2~\r", "", "",
     "abcd" + Repeat(kRubOut, 2) + "x" + Repeat(kRubOut, 3) + "\r\n"},
    {"a sequence cut short is taken as far as it came", 25, "ab\x1b[1;\r", "", "ab", "ab\r\n"},
    {"a local Up, Right, Home, End, Insert, F1 are ignored", 25, "",
     Text("\0H", 2) + "ab" + Text("\0M\0G\0O\0R\0;", 10) + "c\r", "abc", "abc\r\n"},
    {"the sysop's Left and Delete rub out like BS", 25, "", "abc" + Text("\0K", 2) + "d" + Text("\0S\0S\0S", 6) + "e\r",
     "e", "abc" + kRubOut + "d" + Repeat(kRubOut, 3) + "e\r\n"},
    {"the sysop types into the field too", 25, "", "Sy\r", "Sy", "Sy\r\n"},
    {"control codes are neither stored nor echoed", 25, "a\t\x01\f\a\x0e\x18\n\x1a" "b\r", "", "ab", "ab\r\n"},
    {"the sysop's control codes neither", 25, "", "a\t\x02" "b\r", "ab", "ab\r\n"},
    {"DEL rubs out like BS", 25, "abc\x7f\x7f" "d\r", "", "ad", "abc" + Repeat(kRubOut, 2) + "d\r\n"},
    {"DEL on an empty field does nothing", 25, "\x7f" "a\r", "", "a", "a\r\n"},
    {"code-page letters are stored", 25, "M\x81ller \x9b\xff\r", "", "M\x81ller \x9b\xff", "M\x81ller \x9b\xff\r\n"},
    {"a caller's NUL is ignored", 25, Text("a\0b\r", 4), "", "ab", "ab\r\n"},
    {"CR at once gives an empty text", 25, "\r", "", "", "\r\n"},
};

TEST(InputField, TypingIntoTheField) {
  for (const FieldCase& c : kFieldCases) {
    SCOPED_TRACE(c.name);
    DoorHarness h({"John Smith", "", "38400 Baud", "1", "0", "30"});  // plain text: no colour codes
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.TakeSent();
    h.sim.CallerSends(c.caller);
    PressLocal(h.sim, c.local);
    Text result = "left over";
    InputField(h.door, kPrompt, result, 15, 1, c.length);
    EXPECT_EQ(result, c.result);
    const int barLength = c.length < 0 ? -c.length : c.length;
    EXPECT_EQ(h.sim.TakeSent(), kPrompt + Bar(barLength) + c.echo);
    EXPECT_EQ(h.sim.CallerBytesWaiting() + h.sim.LocalKeysWaiting(), 0u);
  }
}

// An ESC whose sequence does not follow within the line's wait for it is a
// lone ESC: the field is wiped, and what follows later is typed as it comes.
TEST(InputField, AnEscapeOnItsOwnWipesTheField) {
  DoorHarness h({"John Smith", "", "38400 Baud", "1", "0", "30"});
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.CallerSends("ab\x1b");
  h.sim.CallerSendsAt(h.sim.Now() + 2, "[Dc\r");
  Text result;
  InputField(h.door, kPrompt, result, 15, 1, 25);
  EXPECT_EQ(result, "[Dc");
}

// A caller's key whose bytes come in separate reads, a moment apart, is
// the same key: nothing of it is stored.
TEST(InputField, ACursorKeyInPiecesStoresNothingButTheLettersTyped) {
  struct PiecesCase {
    std::vector<std::string> reads;
    Text result;
  };
  const PiecesCase cases[] = {
      {{"ab\x1b", "[D", "c\r"}, "ac"},
      {{"ab\x1b[", "D", "c\r"}, "ac"},
      {{"ab\x1b", "[", "D", "c\r"}, "ac"},
      {{"ab\x1b[3", "~", "c\r"}, "ac"},
      {{"ab\x1b", "[A", "c\r"}, "abc"},
      {{"ab\x1b", "O", "D", "c\r"}, "ac"},
      {{"ab\x1b[1;", "5D", "c\r"}, "ac"},
  };
  for (const PiecesCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reads));
    DoorHarness h({"John Smith", "", "38400 Baud", "1", "0", "30"});
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.CallerSendsInPieces(c.reads);
    Text result;
    InputField(h.door, kPrompt, result, 15, 1, 25);
    EXPECT_EQ(result, c.result);
  }
}

// What the caller sends while a key's pieces are still on their way comes
// after them on the wire, as bytes or as pieces of its own.
TEST(InputField, WhatIsSentAfterAKeyInPiecesComesAfterIt) {
  struct LaterCase {
    std::vector<std::string> later;  // one read of bytes, or pieces
    bool inPieces;
  };
  const LaterCase cases[] = {{{"c\r"}, false}, {{"c\x1b", "[D", "d\r"}, true}};
  for (const LaterCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.later));
    DoorHarness h({"John Smith", "", "38400 Baud", "1", "0", "30"});
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.CallerSendsInPieces({"ab\x1b", "[1;", "5D"});
    if (c.inPieces) {
      h.sim.CallerSendsInPieces(c.later);
    } else {
      h.sim.CallerSends(c.later.front());
    }
    Text result;
    InputField(h.door, kPrompt, result, 15, 1, 25);
    EXPECT_EQ(result, c.inPieces ? "ad" : "ac");
  }
}

TEST(InputField, DrawsInTheFieldColoursAndPutsBackTheColourInForce) {
  DoorHarness h;  // an ANSI caller
  ASSERT_EQ(h.Start(), std::nullopt);
  SetColor(h.door, 14, 0);
  const int row = h.door.screen.CursorRow();
  h.sim.CallerSends("ab\r");
  Text result;
  InputField(h.door, kPrompt, result, 15, 1, 5);
  EXPECT_EQ(result, "ab");
  EXPECT_EQ(h.door.screen.CurrentAttribute(), 14);
  const VideoBuffer& video = h.sim.Video();
  const int field = static_cast<int>(kPrompt.size()) + 1;
  EXPECT_EQ(video.AttrAt(row, 1), 14) << "the prompt in the colour in force";
  for (int column = field; column < field + 5; ++column) {
    SCOPED_TRACE(column);
    EXPECT_EQ(video.AttrAt(row, column), 0x1F) << "the bar in white on blue";
  }
  EXPECT_EQ(video.CharAt(row, field), 'a');
  EXPECT_EQ(video.CharAt(row, field + 1), 'b');
  EXPECT_EQ(video.CharAt(row, field + 2), ' ');
  EXPECT_EQ(h.door.screen.CursorRow(), row + 1);
  EXPECT_EQ(h.door.screen.CursorColumn(), 1);
}

}  // namespace
}  // namespace vorn
