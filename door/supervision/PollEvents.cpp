#include "door/supervision/PollEvents.h"

#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "platform/ProgramEnd.h"

namespace vorn {

// Minimal poll and exits until the full supervision part lands.
void PollEvents(DoorState& door) {
  if (door.settings[7] == 1 && door.machine.SerialCarrierLost() != 0) CarrierLost(door);
}

void HangUp(DoorState& door) { ShowStatusMessage(door, door.messages[14]); }

void CarrierLost(DoorState& door) {
  ShowStatusMessage(door, door.messages[15]);
  ReturnToBBS(door);
}

void ReturnToBBS(DoorState& door) {
  if (door.PortMode != kLocalPort) door.machine.SerialClose();
  EndProgram(0);
}

}  // namespace vorn
