#include "platform/posix/TickClock.h"

#include <cstdlib>

#include "platform/Machine.h"

namespace vorn {
namespace {

// The first microsecond at which the tick count reads `tick`.
int64_t StartOfTick(int64_t tick) { return (tick * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay; }

}  // namespace

// The product reaches about 1.4e17 within a day, so it needs 64 bits; the division rounds down.
int32_t TicksAtTimeOfDay(int64_t microsSinceMidnight) {
  return static_cast<int32_t>(microsSinceMidnight * kTicksPerDay / kMicrosPerDay);
}

int64_t MicrosUntilTickChanges(int64_t microsSinceMidnight, int32_t changes) {
  const int64_t count = std::llabs(changes);
  if (count == 0) return 0;
  const int64_t tick = microsSinceMidnight * kTicksPerDay / kMicrosPerDay;
  // At 50,000 microseconds the tick is 0 and tick 1 starts at 54,926, so one change is 4,926 away.
  return StartOfTick(tick + count) - microsSinceMidnight;
}

int64_t MicrosUntilTick(int64_t microsSinceMidnight, int32_t tick) {
  const int32_t now = TicksAtTimeOfDay(microsSinceMidnight);
  const int32_t ahead = TicksAhead(now, tick);
  // The sum is not wrapped at a day, so a tick past midnight still lies ahead of the present time.
  return ahead == 0 ? 0 : StartOfTick(int64_t{now} + ahead) - microsSinceMidnight;
}

SteadyTimeOfDay::SteadyTimeOfDay(Kernel& kernel, const timespec& wall, int64_t steadyMicros) {
  tm local{};
  kernel.LocalTime(&wall.tv_sec, &local);
  const int64_t seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const int64_t micros = seconds * 1'000'000 + wall.tv_nsec / 1000;
  anchorMicros_ = ((micros - steadyMicros) % kMicrosPerDay + kMicrosPerDay) % kMicrosPerDay;
}

int64_t SteadyTimeOfDay::At(int64_t steadyMicros) const {
  return ((anchorMicros_ + steadyMicros) % kMicrosPerDay + kMicrosPerDay) % kMicrosPerDay;
}

int64_t LocalClock::TimeOfDayMicros() { return TimeOfDayMicrosAt(MonotonicMicros(kernel_)); }

int64_t LocalClock::TimeOfDayMicrosAt(int64_t steady) {
  if (!timeOfDay_) {
    timespec wall{};
    kernel_.ClockGetTime(CLOCK_REALTIME, &wall);
    timeOfDay_.emplace(kernel_, wall, steady);
  }
  return timeOfDay_->At(steady);
}

int32_t LocalClock::TicksAt(int64_t steady) {
  // The range starts empty, so the first call computes. The lower bound catches a reading older
  // than the one the tick was worked out from.
  if (steady < tickFrom_ || steady >= tickUntil_) {
    const int64_t timeOfDay = TimeOfDayMicrosAt(steady);
    tick_ = TicksAtTimeOfDay(timeOfDay);
    tickFrom_ = steady;
    tickUntil_ = steady + MicrosUntilTickChanges(timeOfDay, 1);
  }
  return tick_;
}

namespace {

int64_t MicrosOf(Kernel& kernel, clockid_t clock) {
  timespec now{};
  kernel.ClockGetTime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

}  // namespace

int64_t MonotonicMicros(Kernel& kernel) { return MicrosOf(kernel, CLOCK_MONOTONIC); }

int64_t CoarseMonotonicMicros(Kernel& kernel) { return MicrosOf(kernel, CLOCK_MONOTONIC_COARSE); }

}  // namespace vorn
