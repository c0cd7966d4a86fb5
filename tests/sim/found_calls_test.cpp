// Calls the generator once found failing, cut down by the shrinker and kept
// as scripts (not as seeds, which a change to the generator would turn into
// other calls). Each must now pass every invariant and still reach the
// place where it failed.
#include <gtest/gtest.h>

#include "tests/sim/Board.h"
#include "tests/sim/CallRun.h"

namespace vorn::sim {
namespace {

CallEvent Caller(TextView bytes, int32_t afterTicks = 0) { return {EventKind::kCallerBytes, Text(bytes), afterTicks, false}; }

Text DoorSys(TextView port) {
  return Text(port) +
         ":\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nANN SMITH\r\nCITY\r\n1\r\n2\r\nPW\r\n30\r\n1\r\n"
         "01/01/94\r\n100\r\n5\r\nGR\r\n";
}

struct FoundCall {
  const char* what;
  CallScript script;
  Screen reached;
};

const FoundCall kFoundCalls[] = {
    // A cursor key in the second field, right after a CR-only Enter in the
    // first: "[D" was stored.
    {"a cursor key's tail in the form",
     {0, "DOOR32.SYS", Text("2\r\n0\r\n115200\r\nVorn BBS\r\n1\r\nReal Name\r\n\xff\xfe\xff\r\n10\r\n5\r\n1\r\n3\r\n"),
      true, false, false, false, HostStart::kCallerOnLine,
      {Caller("\r\n"), Caller("Smith, John\r\n"), Caller("\r"), Caller("\x1b[D"), Caller(Text("\r\0", 2)),
       Caller(Text("\r\0", 2), 9)}},
     Screen::kSaved},
    // Registration with only four bytes of room left on the disk: the
    // short append must leave nothing of the entry.
    {"a full disk while registering",
     {0, "DOOR.SYS", DoorSys("COM1"), false, false, false, false, HostStart::kCallerOnLine,
      {Caller(Text("\r\0", 2)), Caller("\r\n"), Caller("\r\n"), {EventKind::kDiskFull, {}, 4, false},
       Caller(Text("\r\0", 2), 9), Caller("\r\n")}},
     Screen::kNotSaved},
    // A local-mode drop file with the door on the caller's terminal: the
    // terminal was the console, and the caller's ESC h hung up as Alt-H.
    {"a caller's ESC and a letter on the door's terminal",
     {0, "DOOR.SYS", DoorSys("COM0"), false, false, false, false, HostStart::kCallerOnTerminal,
      {Caller("\r"), Caller("M\x81ller\r"), Caller("\x1bh"), Caller("\x1bj"), Caller("\x1b" "c")}},
     Screen::kForm},
};

TEST(FoundCalls, PassEveryInvariantWhereTheyOnceFailed) {
  for (const FoundCall& found : kFoundCalls) {
    SCOPED_TRACE(found.what);
    Board board;
    Invariants invariants;
    const CallCoverage coverage = RunCall(board, found.script, 1, invariants);
    EXPECT_EQ(invariants.Failure(), std::nullopt);
    EXPECT_TRUE(coverage.Shows(found.reached));
  }
}

}  // namespace
}  // namespace vorn::sim
