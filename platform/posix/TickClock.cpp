#include "platform/posix/TickClock.h"

#include <time.h>

#include <cstdlib>

#include "platform/Machine.h"

namespace vorn {
namespace {

// The first microsecond at which the tick count reads `tick`.
int64_t StartOfTick(int64_t tick) { return (tick * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay; }

}  // namespace

int32_t TicksAtTimeOfDay(int64_t microsSinceMidnight) {
  return static_cast<int32_t>(microsSinceMidnight * kTicksPerDay / kMicrosPerDay);
}

int64_t MicrosUntilTickChanges(int64_t microsSinceMidnight, int32_t changes) {
  const int64_t count = std::llabs(changes);
  if (count == 0) return 0;
  const int64_t tick = microsSinceMidnight * kTicksPerDay / kMicrosPerDay;
  return StartOfTick(tick + count) - microsSinceMidnight;
}

int64_t MicrosUntilTick(int64_t microsSinceMidnight, int32_t tick) {
  const int32_t now = TicksAtTimeOfDay(microsSinceMidnight);
  const int32_t ahead = TicksAhead(now, tick);
  return ahead == 0 ? 0 : StartOfTick(int64_t{now} + ahead) - microsSinceMidnight;
}

int64_t LocalClock::TimeOfDayMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const int64_t minute = now.tv_sec / 60;
  if (minute != offsetMinute_) {
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    offsetSeconds_ = local.tm_gmtoff;
    offsetMinute_ = minute;
  }
  constexpr int64_t kSecondsPerDay = 86'400;
  const int64_t seconds = ((now.tv_sec + offsetSeconds_) % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  return seconds * 1'000'000 + now.tv_nsec / 1000;
}

int64_t MonotonicMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace vorn
