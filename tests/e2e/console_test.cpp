// The sysop's console on the real program: keys typed before the door
// started, a console smaller than the door's screen and resized, a local
// call whose console goes away, and a local start with no console at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr Milliseconds kConsoleLossBound{5000};
constexpr const char* kNoConsoleLine = "vornsign: Local mode (no drop file given) needs a console terminal, and there is none.";

class ConsoleTest : public ::testing::Test {
 protected:
  DoorDirectory directory_;
};

// A stray Alt-J or Alt-H waiting in the console when the door starts would
// run at the start-up poll: the shell would hold the door before the menu,
// the hang-up would end the call.
TEST_F(ConsoleTest, KeysTypedBeforeTheStartAreNotActedOn) {
  DoorOptions options;
  options.consoleKeysBeforeStart = "\x1bj\x1bh";
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_FALSE(door.Caller().Shows("shelled to DOS")) << door.Describe();
  EXPECT_FALSE(door.Console().Shows("Sysop DOS Shell")) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

TEST_F(ConsoleTest, ASmallConsoleSaysSoAndAResizeShowsEverything) {
  DoorOptions options;
  options.consoleColumns = 70;
  options.consoleRows = 20;
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(20, "Console is 70 x 20: the door needs 80 x 25")) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(7, "REGISTER FOR PLAY")) << door.Describe();

  door.Console().Resize(80, 25);  // while the door idles at the menu
  EXPECT_TRUE(door.ConsoleRowShows(25, "John Caller")) << door.Describe();
  EXPECT_FALSE(door.Console().Shows("Console is")) << door.Describe();
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();

  door.Console().Resize(60, 24);
  EXPECT_TRUE(door.ConsoleRowShows(24, "Console is 60 x 24: the door needs 80 x 25")) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

struct LossPoint {
  const char* name;
  std::vector<std::pair<std::string, std::string>> steps;  // the sysop's keys, then what the console shows
  bool bySignal = false;  // a SIGHUP from outside instead of the console's going
};

void PrintTo(const LossPoint& c, std::ostream* out) { *out << c.name; }

const LossPoint kLossPoints[] = {
    {"AtTheTitle", {{"", "Press ENTER"}}},
    {"InTheMenu", {{"", "Press ENTER"}, {"\r", "M A I N   M E N U"}}},
    {"AtThePlayerList", {{"", "Press ENTER"}, {"\r", "M A I N   M E N U"}, {"2\r", "Press any key to return"}}},
    {"InTheShell",
     {{"", "Press ENTER"}, {"\r", "M A I N   M E N U"}, {"2\r", "Press any key to return"},
      {"\x1bj", "Type EXIT to return to door"}}},
    {"SighupAtTheTitle", {{"", "Press ENTER"}}, true},
    {"SighupInTheShell",
     {{"", "Press ENTER"}, {"\r", "M A I N   M E N U"}, {"2\r", "Press any key to return"},
      {"\x1bj", "Type EXIT to return to door"}},
     true},
};

class LocalConsoleLossTest : public ConsoleTest, public ::testing::WithParamInterface<LossPoint> {};

// Nobody is left on either side of a local call whose console went away;
// a hang-up from outside is taken as the same.
TEST_P(LocalConsoleLossTest, EndsTheCallWithinSeconds) {
  DoorOptions options;
  options.dropFilePath = "";
  options.dropFile.reset();
  options.environment = {"SHELL=/bin/sh"};
  DoorSession door(directory_, options);
  for (const auto& [keys, shown] : GetParam().steps) {
    door.Console().SendBytes(keys);
    ASSERT_TRUE(door.ConsoleSees(shown)) << door.Describe();
  }
  if (GetParam().bySignal) {
    door.SignalDoor(SIGHUP);
  } else {
    door.Console().KillServer();
  }
  EXPECT_EQ(door.WaitForEnd(kConsoleLossBound), 0) << door.Describe();
  if (GetParam().bySignal) {
    EXPECT_TRUE(door.ConsoleSettingsRestored());
  }
}

INSTANTIATE_TEST_SUITE_P(Points, LocalConsoleLossTest, ::testing::ValuesIn(kLossPoints),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, ALocalStartWithoutConsoleSaysSoAndEnds) {
  DoorOptions options;
  options.console = ConsoleKind::kHeadless;
  options.dropFilePath = "";
  options.dropFile.reset();
  DoorSession door(directory_, options);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(door.Log(), std::string(kNoConsoleLine) + "\n");
  EXPECT_EQ(door.Received(), 0u);
}

}  // namespace
}  // namespace vorn::e2e
