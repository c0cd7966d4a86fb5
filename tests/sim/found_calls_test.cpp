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
    // A telnet client's 255 it did not double, at the end of one write,
    // then Delete: the telnet layer took ESC for a command and "[3~" was
    // stored.
    {"an undoubled 255 before a cursor key on a telnet line",
     {5, "DOOR32.SYS", Text("0\r\n0\r\n115200\r\nVorn BBS\r\n1\r\nReal Name\r\n\r\n10\r\n99999999\r\n1\r\n2\r\n"), true,
      false, true, false, HostStart::kCallerOnLine,
      {Caller(Text("\r\0", 2)), Caller(Text("\r\0", 2)), Caller("Smith, John\r\n"),
       Caller("\x02\xa5\x90l\xcf\x05^\xfa\x0a\xd9\xa7\xaf" "1\x0a\xff"), Caller("\x1b[3~"),
       Caller(Text("  padded  \r\0", 12), 28), Caller(Text("\r\0", 2))}},
     Screen::kSaved},
    // Up in the third field, its ESC in one read and "[A" in the next: the
    // door wiped the field at the ESC and stored "[A".
    {"a cursor key in two reads",
     {83, "DOOR.SYS", DoorSys("COM1"), false, true, false, true, HostStart::kCallerOnLine,
      {Caller("  padded  \r"), Caller("Smith, John\r"), Caller("\r"), {EventKind::kCallerPieces, "\x1b[A", 1, false},
       Caller("\n"), Caller(Text("\r\0", 2))}},
     Screen::kSaved},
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
