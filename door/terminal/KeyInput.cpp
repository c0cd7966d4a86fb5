#include "door/terminal/KeyInput.h"

#include "door/supervision/CallClock.h"
#include "door/supervision/PollEvents.h"

namespace vorn {

// Minimal key stream until the full input part lands.
Key ReadLocalKey(DoorState& door) {
  const int16_t value = door.machine.ReadBiosKey();
  if (value == 0) return {};
  if (value > 0) return Key(1, static_cast<char>(value));
  return Key{'\0', static_cast<char>(-value)};
}

Key GetKey(DoorState& door) {
  UpdateStatus(door, 0);
  Key key = ReadLocalKey(door);
  if (!key.empty()) return key;
  if (door.machine.SerialCharsWaiting() != 0) return Key(1, static_cast<char>(door.machine.SerialReadChar()));
  return {};
}

int16_t InputWaiting(DoorState& door) {
  PollEvents(door);
  const int16_t serial = door.machine.SerialCharsWaiting();
  if (door.machine.LocalKeyWaiting() != 0) return 1;
  return serial;
}

void WaitForInput(DoorState& door) {
  while (InputWaiting(door) == 0) door.machine.GiveUpTimeSlice();
}

Key WaitKey(DoorState& door) {
  UpdateStatus(door, 0);
  for (;;) {
    WaitForInput(door);
    Key key = GetKey(door);
    if (!key.empty()) return key;
  }
}

}  // namespace vorn
