// The call clock that enforces the caller's minutes, with its low-time
// warning, and the sysop's status area on the rows below the text window.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int32_t kTicksPerClockSecond = 18;
inline constexpr int32_t kClockSecondsPerDay = 87391;  // 1,573,040 ticks / 18

int32_t CurrentClockSecond(DoorState& door);  // TickCount / 18

void StartCallClock(DoorState& door);
void UpdateStatus(DoorState& door, int16_t mode);  // 0 clock check and time field; 1 full redraw, then 0
void ShowStatusMessage(DoorState& door, TextView text);
void ClearStatusRows(DoorState& door);
[[noreturn]] void TimeExpired(DoorState& door);

}  // namespace vorn
