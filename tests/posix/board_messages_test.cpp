// The board's messages: the page's commands and the keys they make (no
// shell among them), the list as JSON whatever a caller's name holds, and
// the screen as glyphs and attributes.
#include <gtest/gtest.h>

#include "app/BoardMessages.h"
#include "platform/ScanCodes.h"

namespace vorn {
namespace {

using Keys = std::vector<std::pair<int, bool>>;

// A command that does not parse and one of another kind both give nullopt, so a row expecting
// nullopt says only that no keys come of it.
std::optional<Keys> KeysOf(std::string_view command) {
  const auto parsed = ParsePageCommand(command);
  if (!parsed || parsed->kind != PageCommand::Kind::kKeys) return std::nullopt;
  Keys keys;
  for (const auto& key : parsed->keys) keys.emplace_back(key.value, key.alt);
  return keys;
}

TEST(BoardMessagesTest, CommandsGiveTheSysopsKeysAndNoShell) {
  const struct {
    const char* command;
    std::optional<Keys> keys;
  } cases[] = {
      {"hot chat", Keys{{-scan::kAltC, true}}},
      {"hot more", Keys{{-scan::kAltEquals, true}}},
      {"hot less", Keys{{-scan::kAltMinus, true}}},
      {"hot hangup", Keys{{-scan::kAltH, true}}},
      {"hot return", Keys{{-scan::kAltR, true}}},
      {"hot shell", std::nullopt},
      {"hot j", std::nullopt},
      {"key enter", Keys{{13, false}}},
      {"key backspace", Keys{{8, false}}},
      {"key escape", Keys{{27, false}}},
      {"key tab", std::nullopt},
      {"type Hi", Keys{{'H', false}, {'i', false}}},
      {"type \xc3\xa9", Keys{{0x82, false}}},                     // é is CP437 130
      {"type \x1b[24~", Keys{{'[', false}, {'2', false}, {'4', false}, {'~', false}}},  // no ESC from text
      {"type \xe2\x99\xaa", std::nullopt},                       // ♪, the glyph of CR, is no key
      {"type ", std::nullopt},
      {"hot", std::nullopt},
      {"bogus chat", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(KeysOf(c.command), c.keys) << c.command;
  // With "type " in front, the command is five bytes over kLongestPageCommand, and it is refused
  // whole, not cut short.
  EXPECT_FALSE(ParsePageCommand("type " + std::string(kLongestPageCommand, 'a')));
}

TEST(BoardMessagesTest, APickNamesACall) {
  const auto pick = ParsePageCommand("pick node12");
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->kind, PageCommand::Kind::kPick);
  EXPECT_EQ(pick->id, "node12");
  EXPECT_FALSE(ParsePageCommand("pick "));
  // One character more than a listing's text may hold is refused, and so is an empty name.
  EXPECT_FALSE(ParsePageCommand("pick " + std::string(attach::kMaxListingText + 1, '1')));
}

TEST(BoardMessagesTest, TheListIsJsonWhateverTheNamesHold) {
  attach::CallListing call;
  call.node = "5";
  call.caller = "Eve \"<b>\\\x1b[2J\x82";  // quote, markup, backslash, ESC and CP437 é
  call.place = CallPlace::kForm;
  call.minutesLeft = 12;
  call.minutesOn = 3;
  call.minutesIdle = 1;
  call.watchers = 2;
  EXPECT_EQ(NodesMessage({{"node5", call}}, "node5", "node1: the call ended"),
            R"({"nodes":[{"id":"node5","node":"5","caller":"Eve \"\u003cb\u003e\\?[2Jé","place":"form","left":12,"on":3,)"
            R"("idle":1,"watchers":2,"terminal":""}],"picked":"node5","notice":"node1: the call ended"})");
  EXPECT_EQ(NodesMessage({}, "", ""), R"({"nodes":[],"picked":"","notice":""})");
}

TEST(BoardMessagesTest, TheScreenIsGlyphsAndAttributes) {
  attach::ScreenModel screen;
  // Rows and columns count from 1 here, so the text fills the last two cells of the screen. The
  // cursor counts from 0 and goes into the message as it stands.
  WriteVideo(screen.video, "A\xdb", 25, 79, 0x1E);
  screen.cursorRow = 4;
  screen.cursorColumn = 7;
  const Text message = ScreenMessage(screen);
  ASSERT_EQ(message.size(), kScreenMessageBytes);
  EXPECT_EQ(message.substr(0, 3), Text("\x01\x04\x07", 3));
  // Three leading bytes come before the cells, and each cell takes three: the glyph's low byte,
  // its high byte, then the attribute. On 80 by 25 cells the last two start at 3 + 1998 * 3 =
  // 5997.
  const size_t lastTwo = 3 + (attach::kCellCount - 2) * 3;
  // The length is given because the expected bytes hold a zero, which would end a plain literal
  // early.
  EXPECT_EQ(message.substr(lastTwo), Text("A\x00\x1e\x88\x25\x1e", 6)) << "U+2588, little-endian";
  EXPECT_EQ(message.substr(3, 3), Text(" \x00\x00", 3)) << "character 0 in attribute 0 shows as a blank";
}

}  // namespace
}  // namespace vorn
