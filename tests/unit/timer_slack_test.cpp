// A sleep toward a due moment, however late within its slack, must end by
// that moment, and leave a rest short enough to be slept whole.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/TimerSlack.h"

namespace vorn {
namespace {

constexpr int64_t kWholeSleep = 200'000;

TEST(TimerSlackTest, TheSlackIsHalfAPercentBetweenFiftyMicrosecondsAndATenthOfASecond) {
  EXPECT_EQ(MostTimerSlackMicros(0), 50);
  EXPECT_EQ(MostTimerSlackMicros(1'000'000), 5'000);
  EXPECT_EQ(MostTimerSlackMicros(10'000'000), 50'000);
  EXPECT_EQ(MostTimerSlackMicros(3'600'000'000), 100'000);
}

TEST(TimerSlackTest, AShortWaitIsSleptWhole) {
  for (const int64_t wait : {int64_t{0}, int64_t{1}, int64_t{54'925}, kWholeSleep}) {
    EXPECT_EQ(FirstSleepMicros(wait), wait) << wait;
  }
}

// The 55.8 s poll that woke 52.8 ms late, and waits either side of every bound.
TEST(TimerSlackTest, ALongWaitWakesByItsMomentAndLeavesARestToSleepWhole) {
  for (const int64_t wait : {kWholeSleep + 1, int64_t{1'000'000}, int64_t{20'000'000}, int64_t{39'999'999},
                             int64_t{55'801'031}, int64_t{600'000'000}, int64_t{3'600'000'000}}) {
    const int64_t first = FirstSleepMicros(wait);
    EXPECT_GT(first, 0) << wait;
    EXPECT_LE(first + MostTimerSlackMicros(first), wait) << wait;
    EXPECT_LE(wait - first, kWholeSleep) << wait;
  }
}

}  // namespace
}  // namespace vorn
