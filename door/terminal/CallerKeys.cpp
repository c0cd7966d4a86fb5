// One Enter for CR, CR LF and CR NUL. An LF or NUL that came with the CR
// (waiting when the CR is taken) is dropped at once; one that comes later
// belongs to the same Enter only within a tick of the CR, so a caller's own
// LF a moment later is a key. A character after the CR that is neither is
// held in DoorState until the next read takes it.
#include "door/terminal/CallerKeys.h"

#include <algorithm>

#include "platform/Machine.h"

namespace vorn {
namespace {

constexpr int16_t kCarriageReturn = '\r';
constexpr int16_t kLineFeed = '\n';
constexpr int16_t kNul = '\0';
constexpr int16_t kNoChar = -1;
// How long after the CR an LF or NUL still belongs to it: the CR's own tick
// and the next, so 55 to 110 ms, long after a terminal's CR LF has arrived.
constexpr int32_t kEnterTailTicks = 1;

bool EnterTailDue(DoorState& door) {
  return TicksAhead(door.CallerCrTick, door.machine.TickCount()) <= kEnterTailTicks;
}

void SettleCharAfterCr(DoorState& door) {
  if (!door.CallerSentCr) return;
  if (door.machine.SerialCharsWaiting() == 0) {
    door.CallerSentCr = EnterTailDue(door);
    return;
  }
  door.CallerSentCr = false;
  if (!EnterTailDue(door)) return;
  const int16_t next = door.machine.SerialReadChar();
  if (next != kLineFeed && next != kNul) door.CallerHeldChar = next;
}

// The caller's next character without taking it (it waits in the held
// slot), or kNoChar when none waits.
int16_t PeekCallerChar(DoorState& door) {
  SettleCharAfterCr(door);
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
  if (c == kCarriageReturn) {
    door.CallerSentCr = true;
    door.CallerCrTick = door.machine.TickCount();
    SettleCharAfterCr(door);  // what came with it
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
