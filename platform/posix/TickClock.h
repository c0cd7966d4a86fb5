// The PC's timer tick on a Linux clock: ticks since local midnight, 1,573,040
// a day, counted on a steady clock, and how long until the tick count has
// changed a given number of times. The arithmetic is kept apart from the clock reading so it can be
// checked exactly.
#pragma once

#include <time.h>

#include <cstdint>
#include <optional>

#include "platform/kernel/Kernel.h"

namespace vorn {

// Ticks at a time of day given in microseconds since local midnight.
int32_t TicksAtTimeOfDay(int64_t microsSinceMidnight);

// Microseconds from a time of day until the tick count has changed `changes`
// times (a negative count as its absolute value): the wait ends at a tick
// boundary, so it lasts between changes - 1 and changes ticks.
int64_t MicrosUntilTickChanges(int64_t microsSinceMidnight, int32_t changes);

// Microseconds from a time of day until the tick count reads `tick` (a tick
// of today or tomorrow, as TicksAhead takes it); 0 when it has come.
int64_t MicrosUntilTick(int64_t microsSinceMidnight, int32_t tick);

// Microseconds since local midnight, counted on a steady clock from the
// local time of day at one moment: a change of the zone's offset (daylight
// saving) or a step of the wall clock moves neither the tick count nor any
// interval the door measures with it, as the PC's timer tick, counted from
// the clock at boot, is moved by neither. Midnight comes where the steady
// count reaches it.
class SteadyTimeOfDay {
 public:
  // The time of day at the wall-clock reading `wall`, taken at the steady
  // reading `steadyMicros`, in the zone TZ names.
  SteadyTimeOfDay(Kernel& kernel, const timespec& wall, int64_t steadyMicros);
  int64_t At(int64_t steadyMicros) const;

 private:
  int64_t anchorMicros_;  // microseconds since local midnight at the steady reading 0, in [0, a day)
};

// The machine's clock: anchored at its first reading, steady from then on.
class LocalClock {
 public:
  explicit LocalClock(Kernel& kernel) : kernel_(kernel) {}
  int64_t TimeOfDayMicros();
  int64_t TimeOfDayMicrosAt(int64_t steadyMicros);  // at a MonotonicMicros reading already taken
  // The tick count at such a reading. The door asks after every block of
  // output, so the tick and the reading it ends at are kept.
  int32_t TicksAt(int64_t steadyMicros);

 private:
  Kernel& kernel_;
  std::optional<SteadyTimeOfDay> timeOfDay_;
  int32_t tick_ = 0;
  int64_t tickFrom_ = 0;  // the steady readings that tick_ holds for: [tickFrom_, tickUntil_)
  int64_t tickUntil_ = 0;
};

// A monotonic reading in microseconds, for deadlines that must not jump.
int64_t MonotonicMicros(Kernel& kernel);
// The same clock as the kernel last stepped it, up to its own tick (a few
// milliseconds) behind, for a fifth of the cost: enough to count 55 ms ticks
// by, after every block of a screen file.
int64_t CoarseMonotonicMicros(Kernel& kernel);

}  // namespace vorn
