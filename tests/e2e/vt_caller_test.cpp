// Callers on VT-style terminals: Debian's telnet and PuTTY's plink, each in
// a tmux pane (tmux takes FF as a line feed and wraps late, as xterm does),
// in a UTF-8 locale, against the door with VORN_CHARSET=utf8 (and so
// VORN_TERMINAL=vt) on a telnet line. At the title, the menu, the form, the
// list and the information screen the client's pane shows what the sysop's
// console shows: the door's own copy of the caller's screen, the call as a
// BBS terminal draws it. The chat, where the console also shows the sysop's
// reminder that the caller never gets, is compared with the same chat on a
// default-mode call drawn by the harness's BBS terminal. Left, Delete and
// Home in the form leave only the intended text in PLAYERS.LST.
#include <gtest/gtest.h>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/TelnetCaller.h"

namespace vorn::e2e {
namespace {

void ChatSteps(CallerWalk& caller, SysopConsole& console) {
  caller.CallerTypes("hello sysop\r");
  console.SendBytes("hi Anna");
}

// The chat on a CP437 call on a PTY with no terminal layer, rows 1 to 23 as
// the BBS terminal shows them once the sysop's words arrived.
std::vector<std::string> ChatOnABbsTerminal() {
  DoorDirectory directory;
  DoorSession door(directory, {ConsoleKind::kTmuxDevice});
  if (!door.ReachPlayerList()) return {"the list did not show:\n" + door.Describe()};
  door.SysopAlt('c');
  if (!door.CallerSees("Sysop Chat Mode Entered")) return {"no chat:\n" + door.Describe()};
  ChatSteps(door, door.Console());
  if (!door.CallerSees("hi Anna")) return {"no words from the sysop:\n" + door.Describe()};
  std::vector<std::string> rows;
  for (int row = 1; row <= 23; ++row) rows.push_back(door.Caller().Row(row));
  door.Console().SendBytes("\x1b");
  return rows;
}

std::string Difference(const std::vector<std::string>& client, const std::vector<std::string>& bbs) {
  std::string difference;
  for (size_t row = 0; row < 23; ++row) {
    const std::string theirs = row < bbs.size() ? bbs[row] : "";
    if (client[row] == theirs) continue;
    difference += "row " + std::to_string(row + 1) + "\n  client: [" + client[row] + "]\n  BBS:    [" + theirs + "]\n";
  }
  return difference;
}

class VtCallerTest : public ::testing::TestWithParam<TelnetClientCase> {};

TEST_P(VtCallerTest, EveryScreenShowsAsOnABbsTerminalAndCursorKeysStoreNothing) {
  DoorDirectory directory;
  TelnetCall call(directory, {.utf8 = true, .client = GetParam().client, .console = true});
  ASSERT_TRUE(call.ReachTitle()) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the title\n" << call.ScreenDifference();

  size_t mark = call.Received();
  call.CallerTypes("\r");
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the menu\n" << call.ScreenDifference();

  ASSERT_TRUE(call.EnterForm()) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the form\n" << call.ScreenDifference();
  // Left and Delete rub out, Home does nothing: "Annaa" becomes "Anna Berg".
  call.CallerTypes("Annaa");
  call.CallerTypes("\x1b[D");
  call.CallerTypes("\x1b[3~");
  call.CallerTypes("a");
  call.CallerTypes("\x1b[H");
  call.CallerTypes("\x1bOH");
  call.CallerTypes(" Berg");
  ASSERT_TRUE(call.Sees("Anna Berg")) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the form with a field typed\n" << call.ScreenDifference();
  call.CallerTypes("\rAB\rPlzen\r");
  ASSERT_TRUE(call.Sees("Registration Information Saved")) << call.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "Anna Berg\r\nAB\r\nPlzen\r\n");

  mark = call.Received();
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ChooseMenuItem(2);
  ASSERT_TRUE(call.KeyAwaitedAfterScreenFile("Listing.ans", mark)) << call.Describe();
  ASSERT_TRUE(call.Sees("Plzen")) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the list\n" << call.ScreenDifference();

  call.Console().SendAlt('c');
  ASSERT_TRUE(call.Sees("Sysop Chat Mode Entered")) << call.Describe();
  ChatSteps(call, call.Console());
  ASSERT_TRUE(call.Sees("hi Anna")) << call.Describe();
  const std::vector<std::string> chat = call.Client().Capture();
  call.Console().SendBytes("\x1b");
  ASSERT_TRUE(call.Sees("Sysop Chat Mode Ended")) << call.Describe();

  mark = call.Received();
  call.CallerTypes("\r");
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ChooseMenuItem(3);
  ASSERT_TRUE(call.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) << call.Describe();
  EXPECT_TRUE(call.ScreensAgree()) << "the information screen\n" << call.ScreenDifference();

  mark = call.Received();
  call.CallerTypes("\r");
  ASSERT_TRUE(call.MenuShownSince(mark)) << call.Describe();
  call.ChooseMenuItem(4);
  EXPECT_EQ(call.WaitForEnd(), 0) << call.Describe();
  EXPECT_EQ(Difference(chat, ChatOnABbsTerminal()), "") << "the chat";
}

// A raw TCP client (netcat, plink -raw) sends Enter as a lone LF: on a line
// without telnet and with VORN_TERMINAL=vt it leaves the title, chooses at
// the menu and ends a field; CR LF is still one Enter.
TEST(RawLineVtCallerTest, ALoneLineFeedIsEnter) {
  DoorDirectory directory;
  DoorOptions options{ConsoleKind::kHeadless};
  options.vt = true;
  DoorSession door(directory, options);
  ASSERT_TRUE(door.ReachTitle()) << door.Describe();
  size_t mark = door.Received();
  door.CallerTypes("\n");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  mark = door.Received();
  door.CallerTypes("\n");
  ASSERT_TRUE(door.ScreenFileShown("Sign.Ans", mark) && door.ReceivedSince(mark, "\x1b[25D")) << door.Describe();
  door.CallerTypes("lf\ncr lf\r\nx\n");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "lf\r\ncr lf\r\nx\r\n");
  mark = door.Received();
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.CallerTypes("222\n");
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(Clients, VtCallerTest, ::testing::ValuesIn(kTelnetClients),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
