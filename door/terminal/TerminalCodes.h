// Colour, cursor, clear and centring codes for plain, ANSI and AVATAR callers,
// sent through PrintText so that the caller and the local screen get the same
// bytes, and the centring the application uses.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

void SetColor(DoorState& door, int16_t foreground, int16_t background);
void GotoXY(DoorState& door, int16_t row, int16_t column);
void ClearScreen(DoorState& door);

Text CentreText(const DoorState& door, TextView text);

}  // namespace vorn
