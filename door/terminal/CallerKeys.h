// door/terminal/: terminal codes, the local screen emulator, key input and
// screen files.
//
// The caller's characters as keys. The line gives every Enter as one CR,
// however the caller's terminal sent it; a character read ahead to see
// whether a key's sequence follows an ESC waits in DoorState until the next
// read takes it.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// Non-zero when a caller's character waits.
int16_t CallerCharsWaiting(DoorState& door);

// The caller's next character as a one-character key, or empty.
Text ReadCallerKey(DoorState& door);

// After the caller's ESC: the rest of a cursor or editing key (CSI or SS3
// with its final byte, "[D", "[3~", "OH") when it came with the ESC, as a
// terminal sends it in one write, that is when it waits now. Empty when
// what waits starts no such sequence, and then nothing is taken; a sequence
// cut short is taken as far as it came.
Text TakeCallerKeySequence(DoorState& door);

// Drops what the caller has sent so far, as FlushInput does.
void DropCallerInput(DoorState& door);

}  // namespace vorn
