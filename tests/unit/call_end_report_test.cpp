// The report every end of a call gives the machine: which notice it was, the
// caller, the node and the minutes the call lasted (the time keys change
// what is left, not that), for each way a call ends, a whole call from a drop file that names its node, and the
// ends signals ask for.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/SignUpDoor.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/KeyInput.h"
#include "platform/ProgramEnd.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

constexpr int32_t kSecond = 18;
constexpr int32_t kMinute = 60 * kSecond;
constexpr int32_t kMorningTick = 32760 * kSecond;

struct EndCase {
  const char* name;
  std::function<void(DoorHarness&)> end;  // runs the door until the call ends
  const char* how;
  int32_t minutesUsed;  // after seven minutes of the call have gone
};

void Poll(DoorHarness& h) { PollEvents(h.door); }

const EndCase kEnds[] = {
    {"Alt-R", [](DoorHarness& h) { h.sim.PressAlt(scan::kAltR); Poll(h); }, "Returning to BBS...", 7},
    {"Alt-X", [](DoorHarness& h) { h.sim.PressAlt(scan::kAltX); Poll(h); }, "Returning to BBS...", 7},
    {"Alt-H", [](DoorHarness& h) { h.sim.PressAlt(scan::kAltH); Poll(h); }, "Hanging Up...", 7},
    {"carrier loss", [](DoorHarness& h) { h.sim.DropCarrier(); Poll(h); }, "No Carrier, Communication Lost.", 7},
    {"time limit", [](DoorHarness& h) { h.sim.AdvanceTicks(23 * kMinute); UpdateStatus(h.door, 0); },
     "**** Time Limit Exceeded. Call Back Tomorrow ****", 30},
    {"inactivity", [](DoorHarness& h) { WaitForInput(h.door); }, "**** User inactivity timeout, Hanging Up...", 9},
    {"Alt-minus past the end", [](DoorHarness& h) {
       for (int i = 0; i < 23; ++i) h.sim.PressAlt(scan::kAltMinus), Poll(h);
       UpdateStatus(h.door, 0);
     }, "**** Time Limit Exceeded. Call Back Tomorrow ****", 7},
    {"Alt-= before Alt-R", [](DoorHarness& h) {
       for (int i = 0; i < 10; ++i) h.sim.PressAlt(scan::kAltEquals), Poll(h);
       h.sim.PressAlt(scan::kAltR);
       Poll(h);
     }, "Returning to BBS...", 7},
};

TEST(CallEndReport, EachEndReportsItsNoticeTheCallerTheNodeAndTheMinutes) {
  for (const EndCase& c : kEnds) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    h.door.CallerNode = "3";
    h.sim.SetTickCount(kMorningTick);
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.AdvanceTicks(7 * kMinute);
    ASSERT_TRUE(h.sim.CallEndReports().empty());

    EXPECT_EQ(EndOf([&] { c.end(h); }), 0);
    const CallEndReport expected{c.how, "John Smith", "3", c.minutesUsed};
    ASSERT_EQ(h.sim.CallEndReports().size(), 1u) << "one report per end";
    EXPECT_EQ(h.sim.CallEndReports()[0], expected);
  }
}

// Begun four minutes before midnight, ended by Alt-R six minutes after it.
TEST(CallEndReport, ACallOverMidnightReportsItsWholeLength) {
  DoorHarness h;
  h.sim.SetTickCount(kTicksPerDay - 4 * kMinute);
  ASSERT_EQ(h.Start(), std::nullopt);
  for (int minute = 0; minute < 10; ++minute) {
    h.sim.AdvanceTicks(kMinute);
    UpdateStatus(h.door, 0);
  }
  h.sim.PressAlt(scan::kAltR);
  EXPECT_EQ(EndOf([&] { Poll(h); }), 0);
  ASSERT_EQ(h.sim.CallEndReports().size(), 1u);
  EXPECT_EQ(h.sim.CallEndReports()[0].minutesUsed, 10);
}

TEST(CallEndReport, LocalModeReportsNoNode) {
  DoorHarness h(testing::LocalCaller());
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.PressAlt(scan::kAltH);
  EXPECT_EQ(EndOf([&] { PollEvents(h.door); }), 0);
  ASSERT_EQ(h.sim.CallEndReports().size(), 1u);
  EXPECT_EQ(h.sim.CallEndReports()[0], (CallEndReport{"Hanging Up...", "Unknown", "", 0}));
}

// DOOR.SYS for Anna Berg on node 4 with 45 minutes.
void WriteNodeFourDoorSys(testing::TempDoorDirectory& dir) {
  Text doorSys;
  for (int line = 1; line <= 20; ++line) {
    const char* text = line == 1 ? "COM1:" : line == 4 ? "4" : line == 10 ? "ANNA BERG" : line == 19 ? "45" : "0";
    doorSys += Text(text) + "\r\n";
  }
  dir.Write("DOOR.SYS", doorSys);
}

// A whole call: DOOR.SYS names node 4; the caller quits from the menu after
// twelve minutes on the title screen.
TEST(CallEndReport, TheMenuQuitReportsTheDropFilesNode) {
  testing::TempDoorDirectory dir;
  WriteNodeFourDoorSys(dir);
  SimMachine sim;
  sim.SetTickCount(kMorningTick);
  sim.OnIdle([](SimMachine& s) {
    s.AdvanceTicks(12 * kMinute);
    s.CallerSends("\r");
  });
  sim.OnIdle([](SimMachine& s) { s.CallerSends("8\r"); });  // item 4 is up from item 1

  EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
  ASSERT_EQ(sim.CallEndReports().size(), 1u);
  EXPECT_EQ(sim.CallEndReports()[0], (CallEndReport{"Returning to BBS...", "Anna Berg", "4", 12}));
  EXPECT_TRUE(sim.Restored());
}

// The signal arrives at the door's next idle pass, as the machine would
// see its flag there.
void SignalAtIdle(SimMachine& sim, TextView signal) {
  sim.OnIdle([signal](SimMachine&) { EndProgramForSignal(signal); });
}

struct SignalCase {
  const char* where;
  TextView signal;
  std::function<void(SimMachine&)> script;  // twelve minutes on the title screen, then on to where
};

const SignalCase kSignalEnds[] = {
    {"the title screen", "SIGTERM", [](SimMachine& s) { SignalAtIdle(s, "SIGTERM"); }},
    {"the menu", "SIGINT",
     [](SimMachine& s) {
       s.OnIdle([](SimMachine& m) { m.CallerSends("\r"); });
       SignalAtIdle(s, "SIGINT");
     }},
    {"the player list", "SIGTERM",
     [](SimMachine& s) {
       s.OnIdle([](SimMachine& m) { m.CallerSends("\r"); });
       s.OnIdle([](SimMachine& m) { m.CallerSends("2\r"); });
       SignalAtIdle(s, "SIGTERM");
     }},
    {"the sysop's shell", "SIGINT",
     [](SimMachine& s) {
       s.OnIdle([](SimMachine& m) { m.CallerSends("\r"); });
       s.OnIdle([](SimMachine& m) { m.CallerSends("2\r"); });
       s.OnIdle([](SimMachine& m) { m.PressAlt(scan::kAltJ); });
       s.SetShellAction([](SimMachine&) { EndProgramForSignal("SIGINT"); });
     }},
};

// An end a signal asks for is a call's end like the others: reported once,
// naming the signal, and the terminals restored where every end unwinds to.
TEST(CallEndReport, ASignalsEndReportsTheSignalWhereverTheCallWaits) {
  testing::TempDoorDirectory dir;
  WriteNodeFourDoorSys(dir);
  for (const SignalCase& c : kSignalEnds) {
    SCOPED_TRACE(c.where);
    SimMachine sim;
    sim.SetTickCount(kMorningTick);
    sim.OnIdle([](SimMachine& s) { s.AdvanceTicks(12 * kMinute); });
    c.script(sim);

    EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
    EXPECT_EQ(sim.PendingIdleActions(), 0u) << "the call ended before it reached " << c.where;
    ASSERT_EQ(sim.CallEndReports().size(), 1u);
    EXPECT_EQ(sim.CallEndReports()[0], (CallEndReport{"Ended by " + Text(c.signal), "Anna Berg", "4", 12}));
    EXPECT_TRUE(sim.Restored());
  }
}

// A start refused for its drop file reports the error line; for a path too
// long for DOS, with the reason, since that file may well exist.
TEST(CallEndReport, ARefusedDropFileReportsTheErrorLineAndWhy) {
  testing::TempDoorDirectory dir;
  const Text longDirectory(60, 'N');
  const Text longPath = longDirectory + "/DOOR.SYS";
  dir.Write("NOTES.TXT", "x");
  std::filesystem::create_directories(dir.Path() + "/" + longDirectory);
  dir.Write(longPath, "COM1:\r\n");
  const struct {
    Text path;
    Text how;
  } cases[] = {
      {"NOTES.TXT", "ERROR: NOTES.TXT not found or BBS type not recognized"},
      {longPath, "ERROR: " + longPath + " not found or BBS type not recognized"
                 " (a path longer than 64 characters is refused, as DOS takes none longer)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SimMachine sim;
    EXPECT_EQ(RunSignUpDoor(sim, c.path), 0);
    ASSERT_EQ(sim.CallEndReports().size(), 1u);
    EXPECT_EQ(sim.CallEndReports()[0], (CallEndReport{c.how, "", "", 0}));
  }
}

}  // namespace
}  // namespace vorn
