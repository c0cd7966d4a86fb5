// The caller's keys during a screen-file display: the pause and stop keys,
// compared as whole upper-cased keys (so a local extended key whose scan
// code happens to be "P" or "S" is neither), and the pause itself, which
// sleeps between polls until a key or its end and reckons its seconds over
// midnight.
#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/IdleWait.h"
#include "door/terminal/KeyInput.h"
#include "door/terminal/ShowFile.h"
#include "platform/TextServices.h"

namespace vorn {

bool CheckDisplayKey(DoorState& door, DisplayKind kind) {
  if (InputWaiting(door) == 0) return false;
  const Key key = AsciiUpperCased(WaitKey(door));
  if (key == door.messages[slot::kPauseKey]) {
    PauseDisplay(door);
    return false;
  }
  if (key == door.messages[slot::kStopKey] && kind == DisplayKind::kPauseOrStop) {
    PurgeOutput(door);
    return true;
  }
  return false;
}

void PauseDisplay(DoorState& door) {
  const int32_t start = CurrentClockSecond(door);
  FlushInput(door);
  const int32_t longest = door.settings[setting::kLongestPause];
  for (;;) {
    const int32_t now = CurrentClockSecond(door);
    if (InputWaiting(door) != 0) break;
    if (ClockSecondsSince(start, now) >= longest) break;
    IdleWait wait(door);
    wait.UntilSecondsAhead(longest - ClockSecondsSince(start, wait.ClockSecond())).Sleep();
  }
  FlushInput(door);
}

}  // namespace vorn
