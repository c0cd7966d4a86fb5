// A call across a daylight-saving change in TZ=Europe/Berlin, the door's wall
// clock put seconds before it by a preloaded shim: neither the spring change
// (an hour forward) nor the autumn one (an hour back) moves the time limit
// or the inactivity watch. The caller waits in the form across the change,
// then registers and quits, and the call log has the end the caller chose,
// stamped with the shim's date.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr int kSecondsBeforeChange = 12;  // the form is reached well within them, even on a busy machine
constexpr int kSecondsPastChange = 3;

struct ClockChange {
  const char* name;
  long long change;  // seconds since the epoch: 01:00 UTC, when Berlin's clocks move
  const char* day;   // the call log's date
};

void PrintTo(const ClockChange& c, std::ostream* out) { *out << c.name; }

const ClockChange kChanges[] = {
    {"Spring", 1774746000, "2026-03-29"},  // 02:00 CET becomes 03:00 CEST
    {"Autumn", 1792890000, "2026-10-25"},  // 03:00 CEST becomes 02:00 CET
};

class ClockChangeTest : public ::testing::TestWithParam<ClockChange> {
 protected:
  DoorDirectory directory_;
};

TEST_P(ClockChangeTest, LeavesTheTimeLimitAndTheInactivityWatchAsTheyWere) {
  const std::string log = directory_.NewScratch() + "/calls.log";
  DoorOptions options{.console = ConsoleKind::kHeadless, .dropFile = DoorSys("John Caller", "30")};
  options.environment = {"VORN_LOG=" + log, "TZ=Europe/Berlin", std::string("LD_PRELOAD=") + VORN_WALL_CLOCK_SHIM,
                         "VORN_TEST_WALL_START=" + std::to_string(GetParam().change - kSecondsBeforeChange),
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  const auto started = std::chrono::steady_clock::now();
  DoorSession door(directory_, options);
  ASSERT_TRUE(door.ReachForm()) << door.Describe();
  const auto pastChange = started + std::chrono::seconds(kSecondsBeforeChange + kSecondsPastChange);
  ASSERT_LT(std::chrono::steady_clock::now(), pastChange - std::chrono::seconds(kSecondsPastChange)) << "too slow a start";
  while (std::chrono::steady_clock::now() < pastChange) door.Line().Pump(Milliseconds(50));

  EXPECT_TRUE(door.Running()) << door.Describe();
  for (const char* end : {"inactivity", "Time Limit Exceeded"}) {
    EXPECT_EQ(door.Line().Received().find(end), std::string::npos) << end << "\n" << door.Describe();
  }
  door.CallerTypes("Hank\rHD\rHill Valley\r");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  const size_t mark = door.Received();
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  const std::string logged = ReadFile(log);
  EXPECT_EQ(logged.substr(0, 10), GetParam().day) << logged;
  EXPECT_NE(logged.find("\tReturning to BBS...\t0\n"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(Berlin, ClockChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
