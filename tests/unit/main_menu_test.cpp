// A whole start-up on the simulated machine as an ANSI caller sees it: the
// exact bytes of the credit screen, the title prompt and the first menu
// drawing, then the menu keys moving the highlight.
#include <gtest/gtest.h>

#include <functional>

#include "app/SignUpDoor.h"
#include "TempDoorDirectory.h"
#include "platform/sim/SimMachine.h"

namespace vorn {
namespace {

using testing::TempDoorDirectory;

Text DoorSysFor(TextView name, TextView minutes) {
  Text lines[20] = {"COM1:", "38400", "8", "1", "N", "Y", "Y", "Y", "Y"};
  lines[9] = name;
  lines[18] = minutes;
  lines[19] = "GR";
  for (int i = 10; i < 18; ++i) lines[i] = "0";
  Text file;
  for (const Text& line : lines) file += line + "\r\n";
  return file;
}

const Text kEsc = "\x1b";

// The credit screen: each fragment placed, coloured (only what changes) and printed as a line.
const Text kCreditScreen = kEsc + "[0m" + kEsc + "[2J" +
    kEsc + "[12;33H" + kEsc + "[1m" + kEsc + "[30mP\r\n" +
    kEsc + "[12;34H" + kEsc + "[0m" + kEsc + "[37mE\r\n" +
    kEsc + "[12;35H" + kEsc + "[1m" + kEsc + "[37mLWARRICKST\r\n" +
    kEsc + "[12;45H" + kEsc + "[0m" + kEsc + "[37mO\r\n" +
    kEsc + "[12;46H" + kEsc + "[1m" + kEsc + "[30mN\r\n" +
    kEsc + "[13;36HP\r\n" +
    kEsc + "[13;37H" + kEsc + "[0m" + kEsc + "[37mR\r\n" +
    kEsc + "[13;38H" + kEsc + "[1m" + kEsc + "[37mESEN\r\n" +
    kEsc + "[13;42H" + kEsc + "[0m" + kEsc + "[37mT\r\n" +
    kEsc + "[13;43H" + kEsc + "[1m" + kEsc + "[30mS\r\n";

// The title file after its prompt, then black on black once for the wait.
const Text kTitleScreen = "\fPress P to Pause\r\n\r\nTITLE\r\n" + kEsc + "[30m";

const Text kFirstMenuDrawing = "\fPress P to Pause\r\n\r\nMENU\r\n" +
    kEsc + "[7;28H" + kEsc + "[1m" + kEsc + "[37m" + kEsc + "[44m    REGISTER FOR PLAY    " +
    kEsc + "[8;28H" + kEsc + "[40m    VIEW PLAYER LIST     " +
    kEsc + "[9;28H INFO ABOUT THIS PROGRAM " +
    kEsc + "[10;28H  QUIT THE VORN SIGN-UP  ";

int HighlightedItem(SimMachine& sim) {
  int highlighted = 0;
  for (int item = 1; item <= 4; ++item) {
    const uint8_t attribute = sim.Video().AttrAt(6 + item, 28);
    if (attribute == 0x1F) highlighted = highlighted == 0 ? item : -1;
    else if (attribute != 0x0F) return -2;
  }
  return highlighted;
}

class MainMenu : public ::testing::Test {
 protected:
  MainMenu() {
    dir.Write("DOOR.SYS", DoorSysFor("JOHN SMITH", "30"));
    dir.Write("VORN.ANS", "TITLE\r\n");
    dir.Write("VORN1.1", "MENU\r\n");
  }

  // At the next idle pass of the door: check what stands, then type.
  void AtNextWait(std::function<void(SimMachine&)> check, TextView callerTypes) {
    sim.OnIdle([check, typed = Text(callerTypes)](SimMachine& s) {
      check(s);
      s.CallerSends(typed);
    });
  }

  void TearDown() override { EXPECT_EQ(sim.PendingIdleActions(), 0u) << "the door ended before every step ran"; }

  TempDoorDirectory dir;
  SimMachine sim;
};

TEST_F(MainMenu, StartUpBytesThenKeysMoveTheHighlight) {
  AtNextWait([](SimMachine& s) { EXPECT_EQ(s.TakeSent(), kEsc + "[0m" + kEsc + "[2J" + kCreditScreen + kTitleScreen); },
             "\r");
  AtNextWait([](SimMachine& s) {
    EXPECT_EQ(s.TakeSent(), kFirstMenuDrawing);
    EXPECT_EQ(HighlightedItem(s), 1);
  }, "2");
  AtNextWait([](SimMachine& s) {
    EXPECT_EQ(s.TakeSent(), kEsc + "[7;28H    REGISTER FOR PLAY    " + kEsc + "[8;28H" + kEsc +
                                "[44m    VIEW PLAYER LIST     " + kEsc + "[9;28H" + kEsc +
                                "[40m INFO ABOUT THIS PROGRAM " + kEsc + "[10;28H  QUIT THE VORN SIGN-UP  ");
    EXPECT_EQ(HighlightedItem(s), 2);
  }, kEsc + "[B");
  AtNextWait([](SimMachine& s) { EXPECT_EQ(HighlightedItem(s), 3); }, "8");
  AtNextWait([](SimMachine& s) {
    EXPECT_EQ(HighlightedItem(s), 2);
    s.TakeSent();
  }, "ab");
  AtNextWait([](SimMachine& s) {
    EXPECT_EQ(s.TakeSent(), "") << "lower-case a and b redraw nothing";
    EXPECT_EQ(HighlightedItem(s), 2);
  }, "\r");
  // Item 2 is the player list; it waits for a key, where the caller hangs up.
  sim.OnIdle([](SimMachine& s) { s.DropCarrier(); });

  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
  EXPECT_EQ(sim.CloseCount(), 1);
  EXPECT_TRUE(sim.Restored());
}

TEST_F(MainMenu, WrapsAroundBothWaysAndQuitClearsTheScreenFirst) {
  sim.OnIdle([](SimMachine& s) { s.CallerSends("\r"); });
  AtNextWait([](SimMachine& s) { EXPECT_EQ(HighlightedItem(s), 1); }, "8");
  AtNextWait([](SimMachine& s) { EXPECT_EQ(HighlightedItem(s), 4); }, "2");
  AtNextWait([](SimMachine& s) { EXPECT_EQ(HighlightedItem(s), 1); }, "A");
  AtNextWait([](SimMachine& s) {
    EXPECT_EQ(HighlightedItem(s), 4);
    s.TakeSent();
  }, "\r");

  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
  const Text quit = sim.TakeSent();
  EXPECT_EQ(quit.substr(0, 8), kEsc + "[0m" + kEsc + "[2J") << "quit clears the screen before returning";
  EXPECT_EQ(quit.substr(quit.size() - 4), kEsc + "[0m") << "and resets the caller's colours last";
  EXPECT_EQ(sim.CloseCount(), 1);
}

TEST_F(MainMenu, OnlyCarriageReturnLeavesTheTitle) {
  sim.OnIdle([](SimMachine& s) { s.CallerSends("\n a"); });
  sim.OnIdle([](SimMachine& s) {
    EXPECT_EQ(s.RowText(3).substr(0, 5), "TITLE") << "still on the title";
    s.CallerSends("\r");
  });
  sim.OnIdle([](SimMachine& s) {
    EXPECT_EQ(s.RowText(3).substr(0, 4), "MENU");
    s.CallerSends("8\r");
  });
  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
}

// The menu takes no hot keys (a local Alt key is an ordinary two-character
// key there, and dropped), but a caller who hangs up at the title or the menu
// ends the call at once through the carrier watch.
TEST_F(MainMenu, AltKeysAreDroppedButCarrierLossEndsTheCall) {
  sim.OnIdle([](SimMachine& s) { s.DropCarrier(); });  // at the title
  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
  EXPECT_EQ(sim.DtrLog().size(), 1u) << "carrier loss ends the call without a hang-up";
  EXPECT_EQ(sim.Sent().find("Time Limit"), Text::npos) << "and long before the time limit";
  EXPECT_EQ(sim.CloseCount(), 1);

  SimMachine menu;
  menu.OnIdle([](SimMachine& s) { s.CallerSends("\r"); });
  menu.OnIdle([](SimMachine& s) {
    s.PressAlt(scan::kAltH);
    s.PressAlt(scan::kAltX);
    s.PressExtended(scan::kDown);
  });
  menu.OnIdle([](SimMachine& s) {
    EXPECT_EQ(HighlightedItem(s), 1) << "no hot key ran and the local Down key is dropped";
    EXPECT_TRUE(s.DtrLog().size() == 1) << "no hang-up";
    s.DropCarrier();
  });
  EXPECT_EQ(RunSignUpDoor(menu, "DOOR.SYS"), 0);
  EXPECT_EQ(menu.PendingIdleActions(), 0u);
  EXPECT_EQ(menu.DtrLog().size(), 1u);
  EXPECT_EQ(menu.Sent().find("Time Limit"), Text::npos);
}

// The machine hears where the call is whenever that changes, with the node,
// the caller and the time left: the title, the menu, the list, a chat and a
// shell from there and back, the time keys, the information screen.
TEST_F(MainMenu, TheMachineHearsWhereTheCallIs) {
  dir.Write("Listing.ans", "LIST\r\n");
  dir.Write("INFO1.ans", "INFO\r\n");
  std::vector<CallPlace> heard;
  sim.SetShellAction([&heard](SimMachine& s) { heard.push_back(s.CallSummaries().back().place); });
  sim.OnIdle([](SimMachine& s) { s.CallerSends("\r"); });
  AtNextWait([](SimMachine&) {}, "2\r");
  sim.OnIdle([](SimMachine& s) { s.PressAlt(scan::kAltC); });
  sim.OnIdle([](SimMachine& s) { s.PressKey(0x1B); });  // the chat's end
  sim.OnIdle([](SimMachine& s) {
    s.PressAlt(scan::kAltJ);
    s.PressAlt(scan::kAltEquals);
  });
  AtNextWait([](SimMachine&) {}, " ");
  AtNextWait([](SimMachine&) {}, "22\r");
  sim.OnIdle([](SimMachine& s) { s.DropCarrier(); });
  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);

  const std::vector<CallSummary>& told = sim.CallSummaries();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told[0], (CallSummary{"1", "John Smith", CallPlace::kTitle, 30 * 60 - 1}));
  std::vector<CallPlace> places;
  for (const CallSummary& summary : told) {
    if (places.empty() || places.back() != summary.place) places.push_back(summary.place);
  }
  using enum CallPlace;
  EXPECT_EQ(places, (std::vector<CallPlace>{kTitle, kMenu, kList, kChat, kList, kShell, kList, kMenu, kInfo}));
  EXPECT_EQ(heard, std::vector<CallPlace>{kShell}) << "told before the shell runs";
  EXPECT_TRUE(std::any_of(told.begin(), told.end(), [](const CallSummary& s) { return s.secondsLeft > 30 * 60; }))
      << "Alt-= is told at once";
}

// Runs `then` at the first idle pass that finds row 3 starting with `text`.
void WhenRowThreeShows(SimMachine& sim, std::string text, std::function<void(SimMachine&)> then) {
  sim.OnIdle([text, then](SimMachine& s) {
    if (s.RowText(3).starts_with(text)) {
      then(s);
    } else {
      WhenRowThreeShows(s, text, then);
    }
  });
}

// A local call has nobody but the sysop: the console's going ends it as
// carrier loss does, at the title, at the menu and in a key wait.
TEST_F(MainMenu, ALocalCallEndsWhenItsConsoleGoes) {
  dir.Write("Listing.ans", "LIST\r\n");
  struct Case {
    const char* where;
    std::vector<std::pair<std::string, std::string>> keysAt;  // keys typed once row 3 shows a text
  };
  const Case cases[] = {
      {"title", {{"TITLE", ""}}},
      {"menu", {{"TITLE", "\r"}, {"MENU", ""}}},
      {"player list", {{"TITLE", "\r"}, {"MENU", "2\r"}, {"LIST", ""}}},
  };
  for (const Case& c : cases) {
    SimMachine local;
    for (const auto& [shown, typed] : c.keysAt) {
      WhenRowThreeShows(local, shown, [keys = typed](SimMachine& s) {
        if (keys.empty()) s.LoseConsole();
        s.PressKeys(keys);
      });
    }
    const int64_t start = local.Now();
    EXPECT_EQ(RunSignUpDoor(local, ""), 0) << c.where;
    EXPECT_EQ(local.PendingIdleActions(), 0u) << c.where;
    EXPECT_LT(local.Now() - start, kTicksPerDay / 24 / 60) << c.where << ": ended within the minute, not at the time limit";
  }
}

}  // namespace
}  // namespace vorn
