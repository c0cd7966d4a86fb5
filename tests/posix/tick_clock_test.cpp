// The tick clock: ticks from the time of day, how long WaitTicks sleeps, and
// the real WaitTicks seen through the machine's own tick count, the local
// time of day in several zones, and a time of day that a change to or from
// daylight saving time does not move.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/kernel/LinuxKernel.h"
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

// The kept tick agrees with the arithmetic at every reading: across two
// days (so midnight), a microsecond either side of tick boundaries, and for
// readings that go back.
TEST(TickClock, TheKeptTickIsTheComputedOne) {
  LocalClock clock(RealKernel());
  const int64_t start = MonotonicMicros(RealKernel());
  const auto expect = [&](int64_t steady) {
    EXPECT_EQ(clock.TicksAt(steady), TicksAtTimeOfDay(clock.TimeOfDayMicrosAt(steady))) << steady - start;
  };
  expect(start);
  for (int64_t steady = start; steady < start + 2 * kMicrosPerDay; steady += 7'919'003) {
    const int64_t boundary = steady + MicrosUntilTickChanges(clock.TimeOfDayMicrosAt(steady), 1);
    for (const int64_t reading : {steady, boundary - 1, boundary, steady - 1, boundary + 1}) expect(reading);
  }
}

// How far one tick is ahead of another, over midnight, with a tick behind
// (or more than half a day ahead) as none; a count outside the day is taken
// round it.
TEST(TickClock, TicksAheadOverMidnight) {
  constexpr int32_t kDay = kTicksPerDay;
  const struct {
    int32_t from, to, ahead;
  } cases[] = {
      {0, 5, 5},           {5, 5, 0},          {5, 0, 0},
      {kDay - 2, 3, 5},    {3, kDay - 2, 0},   {0, kDay / 2, kDay / 2},
      {0, kDay / 2 + 1, 0}, {kDay + 5, 10, 5}, {-1, 4, 5},
  };
  for (const auto& c : cases) EXPECT_EQ(TicksAhead(c.from, c.to), c.ahead) << c.from << " to " << c.to;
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
// TZ set for the life of the object, as it was afterwards.
class Zone {
 public:
  explicit Zone(const char* zone) {
    if (const char* saved = std::getenv("TZ")) previous_ = saved;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~Zone() {
    if (previous_) ::setenv("TZ", previous_->c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> previous_;
};

TEST(TickClock, LocalClockFollowsTheZone) {
  for (const char* zone : {"UTC0", "EST5EDT", "NZST-12NZDT", "IST-5:30"}) {
    const Zone in(zone);
    LocalClock localClock(RealKernel());
    const int64_t seconds = localClock.TimeOfDayMicros() / 1'000'000;
    const time_t now = ::time(nullptr);
    tm local{};
    ::localtime_r(&now, &local);
    const int64_t expected = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    const int64_t apart = std::llabs(seconds - expected);
    EXPECT_TRUE(apart <= 1 || apart >= 86'399) << zone << ": " << seconds << " against " << expected;
  }
}

// Twenty seconds before Berlin's clocks go forward (spring) and back
// (autumn) an hour, and a minute later: the time of day has moved on one
// minute either way, so neither the time limit nor an idle wait moves
// with the wall clock. Midnight still comes where the count reaches it.
TEST(TickClock, ADaylightSavingChangeMovesNoInterval) {
  const Zone in("Europe/Berlin");
  constexpr int64_t kSteady = 5'000'000'000;  // any steady reading
  constexpr int64_t kMinute = 60'000'000;
  const struct {
    const char* change;
    time_t wall;          // 20 s before the change, in UTC
    int64_t localBefore;  // its local time of day, in seconds
  } changes[] = {
      {"spring", 1774745980, 1 * 3600 + 59 * 60 + 40},  // 2026-03-29 01:59:40 CET
      {"autumn", 1792889980, 2 * 3600 + 59 * 60 + 40},  // 2026-10-25 02:59:40 CEST
  };
  for (const auto& c : changes) {
    const SteadyTimeOfDay clock(RealKernel(), {c.wall, 0}, kSteady);
    EXPECT_EQ(clock.At(kSteady), c.localBefore * 1'000'000) << c.change;
    EXPECT_EQ(clock.At(kSteady + kMinute), (c.localBefore + 60) * 1'000'000) << c.change;
  }
  const SteadyTimeOfDay beforeMidnight(RealKernel(), {1774745980 - 2 * 3600, 0},
                                       kSteady);  // 23:59:40 the evening before
  EXPECT_EQ(beforeMidnight.At(kSteady + kMinute), 40'000'000);
}

}  // namespace
}  // namespace vorn
