// The output path: every text the door shows goes to the caller first, then
// through the local screen emulator, then one step of the call clock.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

void PrintText(DoorState& door, TextView text);         // caller, local screen, UpdateStatus(0)
void PrintLine(DoorState& door, TextView text);         // one PrintText of text + CR LF
void PrintTextNoClock(DoorState& door, TextView text);  // caller and local screen, no clock step
void SendRemote(DoorState& door, TextView text);        // caller only
void RingCaller(DoorState& door);                       // BEL to the caller only
void PrintLocal(DoorState& door, TextView text);        // local screen only, one cursor move per call
void SendNewLines(DoorState& door, int16_t count);      // PrintText of CR LF, count times
void SendBackspaces(DoorState& door, int16_t count);    // PrintText of BS SP BS, count times
void SetConsoleCursor(DoorState& door, int16_t row, int16_t column);  // 0-based
void FlushInput(DoorState& door);                       // discards waiting input on both sides

}  // namespace vorn
