// Whole calls on the real machine over the simulated kernel, as vorn_soak
// --posix runs them: a registration reaches the saved notice and passes
// every check on each of the host's ways of starting the door.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/sim/PosixCallRun.h"
#include "tests/sim/PlayerEntries.h"
#include "tests/sim/PosixInvariants.h"

namespace vorn::sim {
namespace {

CallEvent Caller(TextView bytes, int32_t afterTicks = 0) { return {EventKind::kCallerBytes, Text(bytes), afterTicks, false}; }
CallEvent Wait(int32_t ticks) { return {EventKind::kWait, {}, ticks, false}; }

const Text kDoorSys =
    "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nANN SMITH\r\nCITY\r\n1\r\n2\r\nPW\r\n30\r\n1\r\n"
    "01/01/94\r\n100\r\n20\r\nGR\r\n";

CallScript Registration(bool telnet) {
  CallScript script{0, "DOOR.SYS", kDoorSys, telnet, false, false, false, HostStart::kCallerOnLine, {}};
  for (const char* keys : {"\r", "\r", "Ann\r", "Smith\r", "Town\r"}) {
    script.events.push_back(Wait(40));
    script.events.push_back(Caller(keys));
  }
  script.events.push_back(Wait(60));
  return script;
}

TEST(PosixCallRun, ARegistrationIsSavedAndToldOnEveryHost) {
  for (const bool telnet : {false, true}) {
    for (uint64_t world = 1; world <= 2 * static_cast<uint64_t>(PosixHost::kCount); ++world) {
      SCOPED_TRACE(std::string(kPosixHostNames[static_cast<size_t>(HostOf(world))]) + (telnet ? ", telnet" : ""));
      Invariants invariants;
      const PosixCallResult result = RunPosixCall(Registration(telnet), world, "", invariants);
      EXPECT_EQ(invariants.Failure(), std::nullopt);
      EXPECT_TRUE(result.coverage.Shows(Screen::kSaved));
      EXPECT_EQ(result.players, "Ann\r\nSmith\r\nTown\r\n");
      EXPECT_EQ(result.coverage.end, CallEnd::kCarrierLoss);
    }
  }
}

// A '[' is the caller's typing unless an ESC came right before it on the
// wire, within the lone ESC's wait: writes in the order the line took them.
TEST(PosixCallRun, ABracketCountsAsTypedByWhatTheLineCarried) {
  struct Case {
    std::vector<std::pair<const char*, int64_t>> writes;  // bytes, and when the line took them
    bool typed;
  };
  const Case cases[] = {
      {{{"\x1b[D", 0}}, false},
      {{{"ab\x1b", 0}, {"[D", 3'000}}, false},
      {{{"\x1b", 0}, {"[D", 60'000}}, true},    // the ESC went alone first
      {{{"\x1b", 0}, {"x[D", 1'000}}, true},    // another write came between
      {{{"[D", 0}}, true},
      {{{"abc", 0}}, false},
  };
  for (const Case& test : cases) {
    TimedBytes sent;
    for (const auto& [bytes, micros] : test.writes) sent.Append(bytes, micros);
    EXPECT_EQ(BracketTypedAsText(sent), test.typed) << Shown(sent.Bytes());
  }
}

}  // namespace
}  // namespace vorn::sim
