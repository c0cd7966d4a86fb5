/*
 * Carries text to the port and the local screen. PrintText and the routines built on it finish
 * with a clock check that can end the call, so they may not return. PrintTextNoClock serves texts
 * printed by that check itself.
 */
#include "door/core/OutputPath.h"

#include "door/core/ConstantTexts.h"
#include "door/terminal/CallerKeys.h"
#include "door/terminal/KeyInput.h"
#include "door/supervision/CallClock.h"

namespace vorn {

void PrintText(DoorState& door, TextView text) {
  door.machine.SerialSend(text);
  PrintLocal(door, text);
  UpdateStatus(door, 0);
}

void PrintLine(DoorState& door, TextView text) {
  // Joined first, so text and line end share one send and one clock check.
  Text line;
  line.reserve(text.size() + texts::kCrLf.size());
  line.append(text).append(texts::kCrLf);
  PrintText(door, line);
}

void PrintTextNoClock(DoorState& door, TextView text) {
  door.machine.SerialSend(text);
  PrintLocal(door, text);
}

void SendRemote(DoorState& door, TextView text) { door.machine.SerialSend(text); }

void RingCaller(DoorState& door) { SendRemote(door, texts::kBell); }

void PrintLocal(DoorState& door, TextView text) {
  door.screen.EmulateText(text);
  // The emulator counts from 1, the console from 0: row 1, column 1 becomes 0, 0.
  SetConsoleCursor(door, static_cast<int16_t>(door.screen.CursorRow() - 1),
                   static_cast<int16_t>(door.screen.CursorColumn() - 1));
}

void SendNewLines(DoorState& door, int16_t count) {
  for (int16_t i = 1; i <= count; ++i) PrintText(door, texts::kCrLf);
}

void SendBackspaces(DoorState& door, int16_t count) {
  for (int16_t i = 1; i <= count; ++i) PrintText(door, texts::kRubOut);
}

void SetConsoleCursor(DoorState& door, int16_t row, int16_t column) { door.machine.SetConsoleCursor(row, column); }

void FlushInput(DoorState& door) {
  // A character read ahead is held in DoorState, beyond the reach of a port purge.
  DropCallerInput(door);
  if (door.PortMode == kFossilPort) {
    door.machine.FossilPurgeInput(static_cast<int16_t>(door.ComPort - 1));
  } else if (door.PortMode == kUartPort) {
    door.machine.SerialFlushInput();
  }
  while (!ReadLocalKey(door).empty()) {
  }
}

}  // namespace vorn
