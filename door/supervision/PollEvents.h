// The watchdog step of every key wait (carrier watch and the sysop's hot
// keys) and every way a running call ends.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

void PollEvents(DoorState& door);
void HangUp(DoorState& door);
[[noreturn]] void CarrierLost(DoorState& door);
[[noreturn]] void ReturnToBBS(DoorState& door);

}  // namespace vorn
