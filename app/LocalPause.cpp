#include "app/LocalPause.h"

#include "door/terminal/KeyInput.h"

namespace vorn {

void PauseUnlessLocalKey(DoorState& door, int16_t ticks) {
  for (int16_t waited = 0; waited < ticks; ++waited) {
    if (door.machine.LocalKeyWaiting() != 0) {
      ReadLocalKey(door);
      return;
    }
    door.machine.WaitTicks(1);
  }
}

}  // namespace vorn
