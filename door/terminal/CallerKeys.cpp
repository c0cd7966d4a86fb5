// One Enter for CR, CR LF and CR NUL. The character after a caller's CR can
// only be judged once it has been read, so a character that is neither LF
// nor NUL is held in DoorState until the next read takes it.
#include "door/terminal/CallerKeys.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr int16_t kCarriageReturn = '\r';
constexpr int16_t kLineFeed = '\n';
constexpr int16_t kNul = '\0';
constexpr int16_t kNoChar = -1;

void SettleCharAfterCr(DoorState& door) {
  if (!door.CallerSentCr || door.machine.SerialCharsWaiting() == 0) return;
  door.CallerSentCr = false;
  const int16_t next = door.machine.SerialReadChar();
  if (next != kLineFeed && next != kNul) door.CallerHeldChar = next;
}

}  // namespace

int16_t CallerCharsWaiting(DoorState& door) {
  SettleCharAfterCr(door);
  const int16_t waiting = door.machine.SerialCharsWaiting();
  if (door.CallerHeldChar == kNoChar) return waiting;
  return static_cast<int16_t>(std::min<int32_t>(waiting + 1, INT16_MAX));
}

Text ReadCallerKey(DoorState& door) {
  SettleCharAfterCr(door);
  int16_t c = door.CallerHeldChar;
  door.CallerHeldChar = kNoChar;
  if (c == kNoChar) {
    if (door.machine.SerialCharsWaiting() == 0) return {};
    c = door.machine.SerialReadChar();
  }
  door.CallerSentCr = c == kCarriageReturn;
  return Text(1, static_cast<char>(c));
}

// Only what waits now is read, so a caller who keeps sending cannot hold
// the flush; what arrives meanwhile goes with the purge that follows.
void DropCallerInput(DoorState& door) {
  for (int16_t waiting = CallerCharsWaiting(door); waiting > 0; --waiting) ReadCallerKey(door);
}

}  // namespace vorn
