// The door's one way to wait: the machine sleeps until input waits or the
// earliest moment the wait names comes: the call clock's next change (for a
// wait that steps the clock), a key wait's inactivity warning or end, a
// pause's end. Every moment is reckoned from one reading of the tick count,
// so none slips between two readings, and counts on over midnight as the
// clock and the key waits do. No idle lasts longer than an hour.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

class IdleWait {
 public:
  explicit IdleWait(DoorState& door);  // reads the tick count

  int32_t ClockSecond() const;  // the clock second of that reading

  // The next moment the call clock changes what it shows or does.
  IdleWait& UntilClockChange();
  // The start of the clock second `seconds` after the reading's; 0 or less is now.
  IdleWait& UntilSecondsAhead(int64_t seconds);

  void Sleep(WakeOn wake = WakeOn::kInput);

 private:
  DoorState& door_;
  int32_t tick_;
  int64_t ticksAhead_;
};

}  // namespace vorn
