// The watchdog step of every key wait and chat turn: the carrier watch and
// the sysop's hot keys. The ends of a call it leads to are in CallEnds.h.
#pragma once

#include "door/core/DoorState.h"
#include "door/supervision/CallEnds.h"

namespace vorn {

void PollEvents(DoorState& door);

}  // namespace vorn
