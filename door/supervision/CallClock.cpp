#include "door/supervision/CallClock.h"

#include "door/core/OutputPath.h"
#include "door/supervision/PollEvents.h"
#include "platform/TextServices.h"

namespace vorn {

// Minimal clock until the full supervision part lands.
int32_t CurrentClockSecond(DoorState& door) { return door.machine.TickCount() / kTicksPerClockSecond; }

void StartCallClock(DoorState& door) {
  door.TimeLimitSeconds = ParseNumber(door.messages[35]) * 60;
  door.ClockStart = CurrentClockSecond(door) - 1;
}

void UpdateStatus(DoorState& door, int16_t mode) {
  if (mode == 1) {
    ClearStatusRows(door);
    WriteVideo(door.machine.Video(), door.messages[30], 25, 2, door.settings[8]);
    WriteVideo(door.machine.Video(), door.messages[door.LocalMode ? 36 : 32], 25, door.settings[18],
               door.settings[8]);
    WriteVideo(door.machine.Video(), door.messages[24], door.TextBottomRow + 1, 1, door.settings[8]);
  }
}

void ShowStatusMessage(DoorState& door, TextView text) {
  BlankRows(door.machine.Video(), 25, 25, static_cast<uint8_t>(door.settings[8]));
  WriteVideo(door.machine.Video(), text, 25, (80 - static_cast<int>(text.size())) / 2, door.settings[8]);
}

void ClearStatusRows(DoorState& door) {
  BlankRows(door.machine.Video(), door.TextBottomRow + 1, 25, static_cast<uint8_t>(door.settings[8]));
}

void TimeExpired(DoorState& door) {
  PrintTextNoClock(door, door.messages[19]);
  HangUp(door);
  ReturnToBBS(door);
}

}  // namespace vorn
