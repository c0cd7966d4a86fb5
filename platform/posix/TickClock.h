// The PC's timer tick on a Linux clock: ticks since local midnight, 1,573,040
// a day, and how long until the tick count has changed a given number of
// times. The arithmetic is kept apart from the clock reading so it can be
// checked exactly.
#pragma once

#include <cstdint>

namespace vorn {

inline constexpr int64_t kMicrosPerDay = 86'400'000'000;

// Ticks at a time of day given in microseconds since local midnight.
int32_t TicksAtTimeOfDay(int64_t microsSinceMidnight);

// Microseconds from a time of day until the tick count has changed `changes`
// times (a negative count as its absolute value): the wait ends at a tick
// boundary, so it lasts between changes - 1 and changes ticks.
int64_t MicrosUntilTickChanges(int64_t microsSinceMidnight, int32_t changes);

// Microseconds from a time of day until the tick count reads `tick` (a tick
// of today or tomorrow, as TicksAhead takes it); 0 when it has come.
int64_t MicrosUntilTick(int64_t microsSinceMidnight, int32_t tick);

// Microseconds since local midnight by the real-time clock. The clock is
// read on every output, so the zone's offset is looked up once a minute
// rather than on every reading.
class LocalClock {
 public:
  int64_t TimeOfDayMicros();

 private:
  int64_t offsetMinute_ = -1;  // the minute of the epoch the offset was looked up in
  int64_t offsetSeconds_ = 0;  // local time minus UTC
};

// A monotonic reading in microseconds, for deadlines that must not jump.
int64_t MonotonicMicros();

}  // namespace vorn
