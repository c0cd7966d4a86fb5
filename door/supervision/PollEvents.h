// The watchdog step of every key wait and chat turn: the carrier watch and
// the sysop's hot keys. The ends of a call it leads to are in CallEnds.h.
#pragma once

#include "door/core/DoorState.h"
#include "door/supervision/CallEnds.h"

namespace vorn {

void PollEvents(DoorState& door);

// The carrier watch alone: ends the call through CarrierLost when setting 7
// is 1 and the caller has gone. The title and menu loops, which take keys
// without polling hot keys, use it so a caller who hangs up there does not
// hold the node until the time limit.
void WatchCarrier(DoorState& door);

}  // namespace vorn
