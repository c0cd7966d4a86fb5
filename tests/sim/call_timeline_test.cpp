// The timeline of a whole call as the call run plays it: each event comes
// when the events before it say, however long the door meant to sleep.
#include <gtest/gtest.h>

#include "tests/sim/Board.h"
#include "tests/sim/CallRun.h"

namespace vorn::sim {
namespace {

CallEvent Caller(TextView bytes) { return {EventKind::kCallerBytes, Text(bytes), 0, false}; }
CallEvent Wait(int32_t ticks) { return {EventKind::kWait, {}, ticks, false}; }

// A one-minute call that registers with a short wait before each key: the
// title and the menu sleep until the call clock's next change, a minute
// off, so a wait that lasted until the door woke would meet the time limit
// first.
TEST(CallTimeline, AWaitLastsItsTicksWhileTheDoorSleepsLonger) {
  const Text doorSys =
      "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nANN SMITH\r\nCITY\r\n1\r\n2\r\nPW\r\n30\r\n1\r\n"
      "01/01/94\r\n100\r\n1\r\nGR\r\n";
  CallScript script{0, "DOOR.SYS", doorSys, false, false, false, false, HostStart::kCallerOnLine, {}};
  for (const char* keys : {"\r", "\r", "Ann\r", "Smith\r", "Town\r"}) {
    script.events.push_back(Wait(20));
    script.events.push_back(Caller(keys));
  }
  Board board;
  Invariants invariants;
  const CallCoverage coverage = RunCall(board, script, 1, invariants);
  EXPECT_EQ(invariants.Failure(), std::nullopt);
  EXPECT_TRUE(coverage.Shows(Screen::kSaved));
}

}  // namespace
}  // namespace vorn::sim
