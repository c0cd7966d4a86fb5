// Calls granted more time than 32-bit seconds hold, from every drop-file kind
// that gives minutes: the whole door runs on the simulated machine to the
// menu with the longest call the clock counts, never a wrapped, expired one.
#include <gtest/gtest.h>

#include "app/SignUpDoor.h"
#include "platform/sim/SimMachine.h"
#include "tests/unit/DropFileFixtures.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::TempDoorDirectory;
using testing::WithLine;

const Text kTimeLimitText = "Time Limit Exceeded";

struct LongCall {
  const char* file;
  size_t line;  // the line holding the minutes (CHAIN.TXT: seconds)
  const char* value;
  const char* field;  // the time field at the menu, columns 72 to 80
};

class LongCalls : public ::testing::TestWithParam<LongCall> {};

// The title is left with Enter; at the menu the test reads the screen and
// quits (8 wraps the highlight to QUIT, Enter takes it).
TEST_P(LongCalls, RunToTheMenuWithASaneTimeField) {
  const LongCall& c = GetParam();
  TempDoorDirectory dir;
  dir.Write(c.file, WithLine(c.file, c.line, c.value));
  dir.Write("VORN.ANS", "TITLE\r\n");
  dir.Write("VORN1.1", "MENU\r\n");
  SimMachine sim;
  bool atMenu = false;
  sim.OnIdle([](SimMachine& s) { s.CallerSends("\r"); });
  sim.OnIdle([&](SimMachine& s) {
    atMenu = s.RowText(3).substr(0, 4) == "MENU";
    EXPECT_EQ(s.RowText(25).substr(71), c.field);
    s.CallerSends("8\r");
  });
  EXPECT_EQ(RunSignUpDoor(sim, c.file), 0);
  EXPECT_TRUE(atMenu);
  EXPECT_EQ(sim.PendingIdleActions(), 0u);
  EXPECT_EQ(sim.Sent().find(kTimeLimitText), Text::npos);
  EXPECT_EQ(sim.DtrLog().size(), 1u) << "no hang-up";
}

// 2147483647 seconds are 35791394 minutes and 7 seconds; with the first
// second counted at the start the field shows one minute more.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, LongCalls,
    ::testing::Values(LongCall{"DOOR.SYS", 19, "40000000", " 35791395"},
                      LongCall{"DOOR.SYS", 19, "99999999999", " 35791395"},
                      LongCall{"DOOR.SYS", 19, "4294967297", " 35791395"},  // wrapped, it would be 1 minute
                      LongCall{"DOOR.SYS", 19, "35791394", " 35791394"},   // the most that fits exactly
                      LongCall{"DORINFO1.DEF", 12, "99999999999", " 35791395"},
                      LongCall{"INFO.BBS", 7, "40000000", " 35791395"},
                      LongCall{"CALLINFO.BBS", 5, "40000000", " 35791395"},
                      LongCall{"SFDOORS.DAT", 7, "99999999999", " 35791395"},
                      LongCall{"CHAIN.TXT", 16, "2000000000", " 33333333"},
                      LongCall{"CHAIN.TXT", 16, "5000000000", " 35791394"},
                      LongCall{"CHAIN.TXT", 16, "99999999999.9", " 35791394"}));

// Minutes far below zero stay below zero: the call ends at start-up with the
// time-limit text, as any call granted no time does.
TEST(NegativeMinutes, FarBelowZeroEndTheCallAtStartUp) {
  for (const char* minutes : {"-40000000", "-99999999999"}) {
    SCOPED_TRACE(minutes);
    TempDoorDirectory dir;
    dir.Write("DOOR.SYS", WithLine("DOOR.SYS", 19, minutes));
    SimMachine sim;
    EXPECT_EQ(RunSignUpDoor(sim, "DOOR.SYS"), 0);
    EXPECT_NE(sim.Sent().find(kTimeLimitText), Text::npos);
  }
}

}  // namespace
}  // namespace vorn
