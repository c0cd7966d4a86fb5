#include "app/LocalPause.h"

#include "door/terminal/KeyInput.h"

namespace vorn {

// The pause ends when the tick count has changed `ticks` times, at the start
// of the tick `ticks` after the first reading.
void PauseUnlessLocalKey(DoorState& door, int16_t ticks) {
  const int32_t start = door.machine.TickCount();
  const int32_t end = (start + ticks) % kTicksPerDay;
  for (int32_t now = start; ticks > 0 && TicksAhead(now, end) > 0; now = door.machine.TickCount()) {
    if (door.machine.LocalKeyWaiting() != 0) {
      ReadLocalKey(door);
      return;
    }
    door.machine.IdleUntil(end, WakeOn::kLocalKey);
  }
}

}  // namespace vorn
