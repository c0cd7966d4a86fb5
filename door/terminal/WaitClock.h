// Clock seconds passed since the start of one key wait or display pause.
// The tick count restarts at midnight, so a reading below the start belongs
// to the next day and is counted on from the day's 87391 seconds.
#pragma once

#include <cstdint>

#include "door/supervision/CallClock.h"

namespace vorn {

inline int32_t ClockSecondsSince(int32_t start, int32_t now) {
  if (now < start) now += kClockSecondsPerDay;
  return now - start;
}

}  // namespace vorn
