#include "door/supervision/IdleWait.h"

#include <algorithm>

#include "door/supervision/CallClock.h"

namespace vorn {
namespace {

constexpr int64_t kLongestIdleTicks = 3600 * kTicksPerClockSecond;

// The first tick of a clock second counted on from today's: today's last
// clock second (87391, two ticks long) counts as one with tomorrow's first,
// so second 87391 + s is tomorrow's second s.
int64_t FirstTickOfSecond(int64_t second) {
  if (second <= kClockSecondsPerDay) return second * kTicksPerClockSecond;
  return kTicksPerDay + (second - kClockSecondsPerDay) * kTicksPerClockSecond;
}

}  // namespace

IdleWait::IdleWait(DoorState& door) : door_(door), tick_(door.machine.TickCount()), ticksAhead_(kLongestIdleTicks) {}

int32_t IdleWait::ClockSecond() const { return tick_ / kTicksPerClockSecond; }

IdleWait& IdleWait::UntilClockChange() { return UntilSecondsAhead(SecondsUntilClockChange(door_, ClockSecond())); }

IdleWait& IdleWait::UntilSecondsAhead(int64_t seconds) {
  const int64_t ticks = FirstTickOfSecond(ClockSecond() + std::max<int64_t>(seconds, 0)) - tick_;
  ticksAhead_ = std::clamp<int64_t>(ticks, 0, ticksAhead_);
  return *this;
}

void IdleWait::Sleep(WakeOn wake) {
  door_.machine.IdleUntil(static_cast<int32_t>((tick_ + ticksAhead_) % kTicksPerDay), wake);
}

}  // namespace vorn
