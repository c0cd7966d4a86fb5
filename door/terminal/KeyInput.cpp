// The key stream and its waits. Every pass of a wait polls carrier and hot
// keys and steps the clock, so a call can end from inside any of them; the
// inactivity watch counts clock seconds afresh for each wait. An idle pass
// sleeps until input or the next moment the clock or the watch acts.
#include "door/terminal/KeyInput.h"

#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/IdleWait.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/CallerKeys.h"

namespace vorn {
namespace {

constexpr int32_t kWarningLeadSeconds = 30;  // the warning says "in 30 seconds"
constexpr int16_t kHangUpNoticeTicks = 54;   // about 3 seconds to read the notice

[[noreturn]] void EndIdleCall(DoorState& door) {
  PrintLine(door, door.messages[slot::kInactivityHangUp]);
  door.machine.WaitTicks(kHangUpNoticeTicks);
  HangUp(door);
  ReturnToBBS(door, kInactivityEnd);
}

// Sleeps until input, the clock's next change or the wait's next moment:
// the warning, then the end.
void IdleUntilDue(DoorState& door, int32_t start, bool warned) {
  IdleWait wait(door);
  const int32_t quietLimit = warned ? door.InactivityLimit : door.InactivityLimit - kWarningLeadSeconds;
  wait.UntilClockChange().UntilSecondsAhead(quietLimit + 1 - ClockSecondsSince(start, wait.ClockSecond())).Sleep();
}

}  // namespace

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
  return ReadCallerKey(door);
}

int16_t InputWaiting(DoorState& door) {
  PollEvents(door);
  const int16_t received = CallerCharsWaiting(door);
  if (door.machine.LocalKeyWaiting() != 0) return 1;
  return received;
}

// Both comparisons are strict: with a limit of 120 the warning comes in the
// first second past 90 and the end in the first second past 120.
void WaitForInput(DoorState& door) {
  const int32_t start = CurrentClockSecond(door);
  bool warned = false;
  for (;;) {
    if (InputWaiting(door) != 0) return;
    if (door.settings[setting::kIdleRelease] == 1) IdleUntilDue(door, start, warned);
    PollEvents(door);
    const int32_t now = CurrentClockSecond(door);
    UpdateStatus(door, 0);
    const int32_t idle = ClockSecondsSince(start, now);
    if (!warned && idle > door.InactivityLimit - kWarningLeadSeconds) {
      RingCaller(door);
      PrintLine(door, door.messages[slot::kInactivityWarning]);
      warned = true;
    }
    if (idle > door.InactivityLimit) EndIdleCall(door);
  }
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
