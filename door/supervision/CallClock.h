// door/supervision/: the call clock and status area, the poll loop, hot keys,
// the ends of a call, chat and shell.
//
// The call clock that enforces the caller's minutes, with its low-time
// warning. It is polled from every output and key poll; the status area it
// draws into is in StatusArea.h.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"
#include "door/supervision/StatusArea.h"

namespace vorn {

inline constexpr int32_t kTicksPerClockSecond = 18;
inline constexpr int32_t kClockSecondsPerDay = 87391;  // 1,573,040 ticks / 18

// Clock seconds passed since the start of one key wait or display pause.
// The tick count restarts at midnight, so a reading below the start belongs
// to the next day and is counted on from the day's 87391 seconds.
inline int32_t ClockSecondsSince(int32_t start, int32_t now) {
  if (now < start) now += kClockSecondsPerDay;
  return now - start;
}

int32_t CurrentClockSecond(DoorState& door);  // TickCount / 18

void StartCallClock(DoorState& door);
void UpdateStatus(DoorState& door, int16_t mode);  // 0 clock check and time field; 1 full redraw, then 0

// The caller's seconds left now; reading it also notices the pass of midnight.
int32_t SecondsLeft(DoorState& door);
// The clock seconds the call has lasted, whatever the time keys did.
int32_t SecondsSinceCallStart(DoorState& door);

// Clock seconds from `now` (the latest reading) until a clock check next
// changes what it shows or does: the minutes field (while someone watches),
// the low-time warning, the time limit. 0 when a check would act now.
int64_t SecondsUntilClockChange(DoorState& door, int32_t now);

// The sysop's time keys: moves ClockStart so that the time left changes by
// `seconds`, as far as 32 bits allow.
void ChangeTimeLeft(DoorState& door, int32_t seconds);

[[noreturn]] void TimeExpired(DoorState& door);

}  // namespace vorn
