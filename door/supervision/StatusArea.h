// The sysop's status area on the rows below the text window: written straight
// into the cell buffer, so it never moves a cursor, never passes through the
// local screen emulator and is never sent to the caller.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

void ShowStatusMessage(DoorState& door, TextView text);  // a notice alone on row 25
void ClearStatusRows(DoorState& door);
void DrawStatusRows(DoorState& door);                    // name, connection and title
void WriteTimeField(DoorState& door, int32_t secondsLeft);
bool MinutesShown(const DoorState& door);  // the time field shows the minutes left
void WriteExpiryMark(DoorState& door);

}  // namespace vorn
