#include "door/terminal/CallerKeys.h"

#include <algorithm>

#include "platform/Machine.h"

namespace vorn {
namespace {

constexpr int16_t kNoChar = -1;

// The caller's next character without taking it (it waits in the held
// slot), or kNoChar when none waits.
int16_t PeekCallerChar(DoorState& door) {
  if (door.CallerHeldChar == kNoChar && door.machine.SerialCharsWaiting() > 0) {
    door.CallerHeldChar = door.machine.SerialReadChar();
  }
  return door.CallerHeldChar;
}

// A sequence's parameters and intermediates go on; a final byte ends it.
bool IsSequenceByte(int16_t c) { return c >= 0x20 && c <= 0x7E; }
bool IsFinalByte(int16_t c) { return c >= 0x40 && c <= 0x7E; }
constexpr size_t kLongestKeySequence = 16;

}  // namespace

int16_t CallerCharsWaiting(DoorState& door) {
  const int16_t waiting = door.machine.SerialCharsWaiting();
  if (door.CallerHeldChar == kNoChar) return waiting;
  return static_cast<int16_t>(std::min<int32_t>(waiting + 1, INT16_MAX));
}

Text ReadCallerKey(DoorState& door) {
  int16_t c = door.CallerHeldChar;
  door.CallerHeldChar = kNoChar;
  if (c == kNoChar) {
    if (door.machine.SerialCharsWaiting() == 0) return {};
    c = door.machine.SerialReadChar();
  }
  return Text(1, static_cast<char>(c));
}

// SS3 takes one final byte; CSI runs to its final byte, except the Linux
// console's function keys ESC [ [ A, whose second '[' is no final.
Text TakeCallerKeySequence(DoorState& door) {
  const int16_t introducer = PeekCallerChar(door);
  if (introducer != '[' && introducer != 'O') return {};
  Text sequence = ReadCallerKey(door);
  while (sequence.size() < kLongestKeySequence) {
    const int16_t next = PeekCallerChar(door);
    if (!IsSequenceByte(next)) break;
    sequence += ReadCallerKey(door);
    const bool linuxFunctionKey = sequence == "[[";
    if (introducer == 'O' || (IsFinalByte(next) && !linuxFunctionKey)) break;
  }
  return sequence;
}

// Only what waits now is read, so a caller who keeps sending cannot hold
// the flush; what arrives meanwhile goes with the purge that follows.
void DropCallerInput(DoorState& door) {
  for (int16_t waiting = CallerCharsWaiting(door); waiting > 0; --waiting) ReadCallerKey(door);
}

}  // namespace vorn
