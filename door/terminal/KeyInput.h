// The merged key stream of the local keyboard and the caller, and the key
// waits that keep the call alive (carrier, hot keys, clock) and end an idle one.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// A key: empty for none, one character, or NUL + scan code for an extended
// key of the local keyboard.
using Key = Text;

Key GetKey(DoorState& door);          // local key first, then one received character; never waits
int16_t InputWaiting(DoorState& door);  // polls; consumes nothing
void WaitForInput(DoorState& door);   // until input waits, or the inactivity limit ends the call
Key WaitKey(DoorState& door);         // never empty

// The local keyboard's next key as a key text, or empty (the read GetKey,
// FlushInput and the chat use).
Key ReadLocalKey(DoorState& door);

}  // namespace vorn
