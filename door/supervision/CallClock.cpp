// The call clock. Time counts in clock seconds (ticks / 18). The time keys
// move ClockStart, and may push it past the clock, so a negative elapsed
// count is never corrected: it adds to the caller's time.
#include "door/supervision/CallClock.h"

#include <algorithm>

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/supervision/PollEvents.h"
#include "door/core/DoorTables.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {


// The tick count restarts at midnight. A reading more than half a day below
// the previous one can only be that restart (a running call checks its clock
// far more often), so ClockStart and the call's start move back by a day and
// the elapsed counts go on from where they were. The time keys never touch
// the readings, so their additions are left alone.
void FollowMidnight(DoorState& door, int32_t now) {
  if (door.LastClockSecond >= 0 && door.LastClockSecond - now > kClockSecondsPerDay / 2) {
    door.ClockStart = SaturatedInt32(int64_t{door.ClockStart} - kClockSecondsPerDay);
    door.CallStartSecond = SaturatedInt32(int64_t{door.CallStartSecond} - kClockSecondsPerDay);
  }
  door.LastClockSecond = now;
}

// The time left, wide: the limit may stand near either end of 32 bits and
// the time keys may have moved ClockStart past the clock.
int64_t WideSecondsLeftAt(DoorState& door, int32_t now) {
  FollowMidnight(door, now);
  return int64_t{door.TimeLimitSeconds} - (int64_t{now} - door.ClockStart);
}

int64_t WideSecondsLeft(DoorState& door) { return WideSecondsLeftAt(door, CurrentClockSecond(door)); }

void WarnLowTime(DoorState& door, int32_t secondsLeft) {
  const int32_t threshold = door.settings[setting::kLowTimeThreshold];
  if (threshold <= 0 || door.LowTimeWarned || threshold <= secondsLeft) return;
  RingCaller(door);
  // Not PrintText: its clock step would run this check again from inside.
  Text warning(texts::kCrLf);
  warning.append(door.messages[slot::kLowTimeWarning]).append(texts::kCrLf);
  PrintTextNoClock(door, warning);
  door.LowTimeWarned = true;
}

void CheckClock(DoorState& door) {
  const int32_t left = SecondsLeft(door);
  WriteTimeField(door, left);
  if (left <= 0) TimeExpired(door);
  WarnLowTime(door, left);
}

}  // namespace

int32_t CurrentClockSecond(DoorState& door) { return door.machine.TickCount() / kTicksPerClockSecond; }

// ClockStart is one second early, so the first reading already counts one
// elapsed second and 30 minutes show as 30, not 31. Minutes past what 32-bit
// seconds hold (a BBS may write 99999999 for "no limit") give the longest
// call the clock can count, never a wrapped, expired one.
void StartCallClock(DoorState& door) {
  door.TimeLimitSeconds = SaturatedInt32(int64_t{ParseNumberSaturated(door.messages[slot::kMinutes])} * 60);
  door.LastClockSecond = CurrentClockSecond(door);
  door.CallStartSecond = door.LastClockSecond;
  door.ClockStart = door.LastClockSecond - 1;
}

int32_t SecondsSinceCallStart(DoorState& door) {
  const int32_t now = CurrentClockSecond(door);
  FollowMidnight(door, now);
  return SaturatedInt32(int64_t{now} - door.CallStartSecond);
}

int32_t SecondsLeft(DoorState& door) { return SaturatedInt32(WideSecondsLeft(door)); }

// At either end of the range the step is cut short, so a key pressed there
// leaves the time at that end instead of wrapping it round to the other.
void ChangeTimeLeft(DoorState& door, int32_t seconds) {
  const int64_t left = WideSecondsLeft(door);
  const int64_t step = SaturatedInt32(left + seconds) - left;
  door.ClockStart = SaturatedInt32(int64_t{door.ClockStart} + step);
}

// The minutes field shows left / 60 + 1, so it changes when left falls below
// a multiple of 60, which matters only to someone who sees it; the warning
// comes when left falls below the threshold.
int64_t SecondsUntilClockChange(DoorState& door, int32_t now) {
  const int64_t left = WideSecondsLeftAt(door, now);
  if (left <= 0) return 0;
  int64_t ahead = left;
  if (MinutesShown(door) && door.machine.Watched()) ahead = std::min(ahead, left % 60 + 1);
  const int32_t threshold = door.settings[setting::kLowTimeThreshold];
  if (threshold > 0 && !door.LowTimeWarned) ahead = std::min(ahead, std::max<int64_t>(left - threshold + 1, 0));
  return ahead;
}

// Mode 1 with the status rows switched off does nothing at all, not even
// the check of mode 0; any other mode does nothing either.
void UpdateStatus(DoorState& door, int16_t mode) {
  if (mode == 0) {
    CheckClock(door);
  } else if (mode == 1 && door.settings[setting::kStatusShown] != 0) {
    DrawStatusRows(door);
    UpdateStatus(door, 0);
  }
}

void TimeExpired(DoorState& door) {
  WriteExpiryMark(door);
  RingCaller(door);
  PrintTextNoClock(door, door.messages[slot::kTimeLimitText]);
  HangUp(door);
  ReturnToBBS(door, kTimeLimitEnd);
}

}  // namespace vorn
