// InitDoor: copies the application's tables into the library, builds
// DoorState, decides how the caller is reached, opens the port, starts the
// call clock, draws the status area, polls once and clears both screens.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// portMode in: 0 FOSSIL if a driver answers, else the UART; 1 the UART; -1 no
// port. Out: the mode chosen. irq is handed to SerialOpen by reference.
void InitDoor(DoorState& door, const DoorMessages& messages, const DoorSettings& settings, int16_t& portMode,
              int16_t handshake, int16_t& irq);

}  // namespace vorn
