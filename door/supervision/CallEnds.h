// Every way a running call ends: the hang-up, the lost carrier and the one
// return to the BBS that all of them reach.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

void HangUp(DoorState& door);               // drops DTR; its caller then returns to the BBS
[[noreturn]] void CarrierLost(DoorState& door);
[[noreturn]] void ReturnToBBS(DoorState& door);  // ends the program with status 0

}  // namespace vorn
