// The carrier is sampled first and acted on last, so a hot key pressed in
// the same poll is handled before the call ends; a chat started by it finds
// the loss at its own first poll. Keys come only from the local keyboard's
// Alt state and key read: nothing the caller sends is ever read here.
#include "door/supervision/PollEvents.h"

#include "door/supervision/HotKeys.h"
#include "door/core/DoorTables.h"

namespace vorn {
namespace {

bool AltHeld(DoorState& door) { return door.machine.AltKeyState() == 0; }

bool CarrierGone(DoorState& door) {
  return door.settings[setting::kCarrierWatch] == 1 && door.machine.SerialCarrierLost() != 0;
}

}  // namespace

void PollEvents(DoorState& door) {
  const bool carrierLost = CarrierGone(door);
  if (AltHeld(door) && !door.InShell) RunHotKey(door, door.machine.ReadBiosKey());
  if (carrierLost) CarrierLost(door);
}

void WatchCarrier(DoorState& door) {
  if (CarrierGone(door)) CarrierLost(door);
}

}  // namespace vorn
