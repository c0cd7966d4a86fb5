// A caller on Debian's telnet client, in character mode and after `mode
// line`, against the real door on a TCP connection from 127.0.0.1: the door's
// offers turn the client to character mode, and back to it after `mode line`,
// so each key shows once; the negotiation never reaches
// the door as keys, both kinds of Enter register
// the same three lines, a screen file's byte 255 reaches the caller as one
// byte 255, and quitting the client ends the call. Telnet and UTF-8 together:
// the client's UTF-8 letters are stored as CP437 and its screen shows the
// door's glyphs.
#include <gtest/gtest.h>

#include "tests/e2e/harness/TelnetCaller.h"

namespace vorn::e2e {
namespace {

struct ClientMode {
  const char* name;
  const char* command;  // given to the client at the menu, during the call; empty for none
  bool keyByKey;        // the client sends each key as it is typed, not lines
};

void PrintTo(const ClientMode& mode, std::ostream* out) { *out << mode.name; }

const ClientMode kModes[] = {{"CharacterMode", "", true}, {"LineMode", "mode line", true}};

class TelnetCallerTest : public ::testing::TestWithParam<ClientMode> {
 protected:
  DoorDirectory directory_;
};

TEST_P(TelnetCallerTest, RegistersListsShowsByte255AndEndsWhenTheClientQuits) {
  const std::string info = "\x1b[2J\x1b[1;37mByte 255: [\xff], twice: [\xff\xff], a block: \xdb\r\n-- end of info --\r\n";
  directory_.Write("INFO1.ans", info);
  TelnetCall call(directory_);
  ASSERT_TRUE(call.ReachMenu()) << call.Describe();
  if (*GetParam().command != '\0') call.ClientCommand(GetParam().command);

  size_t mark = call.Received();
  if (GetParam().keyByKey) {  // the light bar moves without Enter
    call.CallerTypes("2");
    ASSERT_TRUE(call.ReceivedSince(mark, "VIEW PLAYER LIST")) << call.Describe();
    mark = call.Received();
    call.CallerTypes("8");
    ASSERT_TRUE(call.ReceivedSince(mark, "REGISTER FOR PLAY")) << call.Describe();
  }
  ASSERT_TRUE(call.EnterForm()) << call.Describe();
  const size_t form = call.Received();
  call.CallerTypes("carol\rCarol Kings\rPlzen\r");
  ASSERT_TRUE(call.Sees("Registration Information Saved")) << call.Describe();
  const std::string typed = call.Shown().substr(form);
  EXPECT_EQ(typed.find("Plzen"), typed.rfind("Plzen")) << "each key shows once: the door's echo, not the client's too";
  EXPECT_EQ(directory_.Read("PLAYERS.LST"), "carol\r\nCarol Kings\r\nPlzen\r\n");

  mark = call.Received();
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ChooseMenuItem(2);
  ASSERT_TRUE(call.KeyAwaitedAfterScreenFile("Listing.ans", mark)) << call.Describe();
  EXPECT_TRUE(call.Sees("Carol Kings") && call.Sees("Plzen")) << call.Describe();

  mark = call.Received();
  call.CallerTypes("\r");
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ChooseMenuItem(3);
  ASSERT_TRUE(call.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) << call.Describe();
  EXPECT_NE(call.Shown().find(info, mark), std::string::npos) << call.Describe();

  mark = call.Received();
  call.CallerTypes("\r");
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ClientCommand("quit");
  EXPECT_EQ(call.WaitForEnd(), 0) << call.Describe();
}

INSTANTIATE_TEST_SUITE_P(Modes, TelnetCallerTest, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetUtf8CallerTest, LettersAreStoredAsCp437AndGlyphsShown) {
  DoorDirectory directory;
  TelnetCall call(directory, {.utf8 = true});
  ASSERT_TRUE(call.ReachMenu()) << call.Describe();
  EXPECT_TRUE(call.Sees("\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90")) << call.Describe();  // the menu's frame
  ASSERT_TRUE(call.EnterForm()) << call.Describe();
  call.CallerTypes("M\xc3\xbcller\rK\xc3\xb6ln \xe2\x96\x88\rx\r");
  ASSERT_TRUE(call.Sees("Registration Information Saved")) << call.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "M\x81ller\r\nK\x94ln \xdb\r\nx\r\n");
  EXPECT_TRUE(call.Sees("M\xc3\xbcller")) << call.Describe();
  call.ClientCommand("quit");
  EXPECT_EQ(call.WaitForEnd(), 0) << call.Describe();
}

}  // namespace
}  // namespace vorn::e2e
