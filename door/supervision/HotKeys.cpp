// The hot-key table, tested in order. Each entry names its key, the settings
// that allow it and what it does.
#include "door/supervision/HotKeys.h"

#include <array>

#include "door/supervision/CallClock.h"
#include "door/supervision/CallEnds.h"
#include "door/supervision/CallPlace.h"
#include "door/supervision/DosShell.h"
#include "door/core/DoorTables.h"
#include "door/supervision/SysopChat.h"
#include "platform/ScanCodes.h"

namespace vorn {
namespace {

constexpr int32_t kTimeKeyStep = 60;

struct HotKey {
  int16_t biosKey;  // minus the scan code
  bool (*allowed)(const DoorState&);
  void (*run)(DoorState&);
};

bool Always(const DoorState&) { return true; }
bool ReturnKeysOn(const DoorState& door) { return door.settings[setting::kReturnKeys] == 1; }
bool TimeKeysOn(const DoorState& door) {
  return door.settings[setting::kTimeKeys] == 1 && door.settings[setting::kTimeFieldMode] != 0;
}
bool NoChatRunning(const DoorState& door) { return door.settings[setting::kChatRunning] == 0; }

void Return(DoorState& door) { ReturnToBBS(door); }

void HangUpAndReturn(DoorState& door) {
  HangUp(door);
  ReturnToBBS(door, kHangUpEnd);
}

void OneMinuteLess(DoorState& door) {
  ChangeTimeLeft(door, -kTimeKeyStep);
  DescribeCall(door);
}

// The warning is re-armed when the minute added brings the time left back
// to the warning threshold or above, so it comes again when time runs low
// again; ClockStart itself says nothing about the time left.
void OneMinuteMore(DoorState& door) {
  ChangeTimeLeft(door, kTimeKeyStep);
  if (SecondsLeft(door) >= door.settings[setting::kLowTimeThreshold]) door.LowTimeWarned = false;
  DescribeCall(door);
}

constexpr std::array<HotKey, 7> kHotKeys = {{
    {-scan::kAltR, ReturnKeysOn, Return},
    {-scan::kAltX, ReturnKeysOn, Return},
    {-scan::kAltH, Always, HangUpAndReturn},
    {-scan::kAltJ, Always, RunDosShell},
    {-scan::kAltMinus, TimeKeysOn, OneMinuteLess},
    {-scan::kAltEquals, TimeKeysOn, OneMinuteMore},
    {-scan::kAltC, NoChatRunning, SysopChat},
}};

}  // namespace

void RunHotKey(DoorState& door, int16_t biosKey) {
  for (const HotKey& key : kHotKeys) {
    if (key.biosKey != biosKey) continue;
    if (key.allowed(door)) key.run(door);
    return;
  }
}

}  // namespace vorn
