// The shell sequence. The console cursor moves here concern the console
// only; the next PrintLocal puts it back on the emulator's cursor. The time
// spent in the shell counts against the caller, so the clock is checked on
// the way back.
#include "door/supervision/DosShell.h"

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/CallPlace.h"
#include "door/core/DoorTables.h"

namespace vorn {
namespace {


Text AfterCrLf(TextView text) { return Text(texts::kCrLf).append(text); }

}  // namespace

void RunDosShell(DoorState& door) {
  door.InShell = true;
  const CallPlace before = door.Place;
  EnterPlace(door, CallPlace::kShell);
  PrintLine(door, AfterCrLf(door.messages[slot::kShelled]));
  ClearConsole(door.machine);
  PrintLocal(door, AfterCrLf(door.messages[slot::kShellBanner]));
  SetConsoleCursor(door, static_cast<int16_t>(door.settings[setting::kShellPromptRow] - 1), 0);
  door.machine.RunShell();
  UpdateStatus(door, 1);
  UpdateStatus(door, 0);
  SetConsoleCursor(door, 0, 0);
  PrintLine(door, AfterCrLf(door.messages[slot::kBackFromShell]).append(texts::kCrLf));
  EnterPlace(door, before);
  door.InShell = false;
  door.settings[setting::kSessionDone] = 1;
}

}  // namespace vorn
