// The tick clock: ticks from the time of day, how long WaitTicks sleeps, and
// the real WaitTicks seen through the machine's own tick count, and the
// local time of day in several zones.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <string>

#include "platform/posix/PosixMachine.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kMicrosPerTick = kMicrosPerDay / kTicksPerDay;  // 54925, rounded down

TEST(TickClock, TicksFromTheTimeOfDay) {
  struct Case {
    int64_t micros;
    int32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {kMicrosPerTick, 0},            // the first tick lasts a little longer than 54925 us
      {kMicrosPerTick + 1, 1},
      {1'000'000, 18},
      {kMicrosPerDay / 2, kTicksPerDay / 2},
      {kMicrosPerDay - 1, kTicksPerDay - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(TicksAtTimeOfDay(c.micros), c.ticks) << c.micros;
}

TEST(TickClock, AWaitEndsAtTheTickBoundaryAfterCountChanges) {
  for (const int64_t now : {int64_t{0}, int64_t{1}, int64_t{27'000}, kMicrosPerDay / 3, kMicrosPerDay - 10}) {
    const int32_t startTick = TicksAtTimeOfDay(now);
    for (const int32_t count : {1, 2, 18, -18}) {
      const int64_t wait = MicrosUntilTickChanges(now, count);
      const int32_t changes = std::abs(count);
      // Exactly `changes` tick changes by the end, one fewer a microsecond before.
      EXPECT_EQ(TicksAtTimeOfDay(now + wait) - startTick, changes) << now << " " << count;
      EXPECT_EQ(TicksAtTimeOfDay(now + wait - 1) - startTick, changes - 1) << now << " " << count;
      EXPECT_GT(wait, (changes - 1) * kMicrosPerTick);
    }
    EXPECT_EQ(MicrosUntilTickChanges(now, 0), 0);
    EXPECT_EQ(MicrosUntilTickChanges(now, -18), MicrosUntilTickChanges(now, 18));
  }
}

int32_t TicksBetween(int32_t before, int32_t after) { return (after - before + kTicksPerDay) % kTicksPerDay; }

TEST(TickClock, MachineTickCountAndWaitTicks) {
  PosixSettings settings;
  settings.console = "none";
  PosixMachine machine(settings);
  const int32_t now = machine.TickCount();
  EXPECT_GE(now, 0);
  EXPECT_LT(now, kTicksPerDay);
  for (const int16_t count : {int16_t{3}, int16_t{-3}}) {
    const int32_t before = machine.TickCount();
    machine.WaitTicks(count);
    EXPECT_GE(TicksBetween(before, machine.TickCount()), 2) << count;  // at least count - 1 ticks
  }
}

// The clock's time of day is the local one, wherever the zone is.
TEST(TickClock, LocalClockFollowsTheZone) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved != nullptr ? saved : "";
  for (const char* zone : {"UTC0", "EST5EDT", "NZST-12NZDT", "IST-5:30"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    LocalClock localClock;
    const int64_t seconds = localClock.TimeOfDayMicros() / 1'000'000;
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    const int64_t expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int64_t apart = std::llabs(seconds - expected);
    EXPECT_TRUE(apart <= 1 || apart >= 86'399) << zone << ": " << seconds << " against " << expected;
  }
  if (saved != nullptr) ::setenv("TZ", previous.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

}  // namespace
}  // namespace vorn
