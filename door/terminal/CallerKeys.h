// door/terminal/: terminal codes, the local screen emulator, key input and
// screen files.
//
// The caller's characters as keys. Terminals and telnet clients send Enter
// as CR, CR LF or CR NUL; the LF or NUL straight after a caller's CR is
// dropped here when it comes with the CR or within a tick after it, so every
// key wait, the chat and the flush see one CR for one Enter, and an LF the
// caller types later is a key.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// Non-zero when a caller's character waits (a dropped LF or NUL never counts).
int16_t CallerCharsWaiting(DoorState& door);

// The caller's next character as a one-character key, or empty.
Text ReadCallerKey(DoorState& door);

// After the caller's ESC: the rest of a cursor or editing key (CSI or SS3
// with its final byte, "[D", "[3~", "OH") when it came with the ESC, as a
// terminal sends it in one write, that is when it waits now. Empty when
// what waits starts no such sequence, and then nothing is taken; a sequence
// cut short is taken as far as it came.
Text TakeCallerKeySequence(DoorState& door);

// Drops what the caller has sent so far, as FlushInput does, keeping track
// of whether the last dropped character was a CR.
void DropCallerInput(DoorState& door);

}  // namespace vorn
