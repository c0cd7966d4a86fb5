#include "app/SignUpDoor.h"

#include <array>

#include "app/CommandLine.h"
#include "app/DoorConfig.h"
#include "app/LocalPause.h"
#include "app/PlayerList.h"
#include "door/core/InitDoor.h"
#include "door/core/OutputPath.h"
#include "door/supervision/CallEnds.h"
#include "door/supervision/CallPlace.h"
#include "door/supervision/IdleWait.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/KeyInput.h"
#include "door/terminal/ShowFile.h"
#include "door/terminal/TerminalCodes.h"
#include "platform/DosFiles.h"
#include "platform/ProgramEnd.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

struct CreditFragment {
  int16_t row;
  int16_t column;
  int16_t foreground;
  TextView text;
};

// PELWARRICKSTON over PRESENTS, fading from dark grey through light grey to bright white.
constexpr std::array<CreditFragment, 10> kCredits = {{
    {12, 33, 8, "P"}, {12, 34, 7, "E"}, {12, 35, 15, "LWARRICKST"}, {12, 45, 7, "O"}, {12, 46, 8, "N"},
    {13, 36, 8, "P"}, {13, 37, 7, "R"}, {13, 38, 15, "ESEN"}, {13, 42, 7, "T"}, {13, 43, 8, "S"},
}};

constexpr std::array<TextView, 4> kMenuItems = {
    "    REGISTER FOR PLAY    ",
    "    VIEW PLAYER LIST     ",
    " INFO ABOUT THIS PROGRAM ",
    "  QUIT THE VORN SIGN-UP  ",
};
constexpr int16_t kMenuColumn = 28;
constexpr int16_t kQuitItem = 4;

void ShowCreditScreen(DoorState& door) {
  ClearScreen(door);
  for (const CreditFragment& fragment : kCredits) {
    GotoXY(door, fragment.row, fragment.column);
    SetColor(door, fragment.foreground, 0);
    PrintLine(door, fragment.text);
  }
  PauseUnlessLocalKey(door, kTwoSecondsInTicks);
}

// The title and menu loops poll with GetKey, which steps the clock but does
// not poll hot keys, so a local Alt key is dropped there like any other. A
// poll that finds nothing watches the carrier (a caller who hung up here
// would otherwise hold the node until the time limit) and sleeps until a key
// or the clock's next change.
Key PollKey(DoorState& door) {
  Key key = GetKey(door);
  if (key.empty()) {
    WatchCarrier(door);
    IdleWait(door).UntilClockChange().Sleep();
  }
  return key;
}

void ShowTitleScreen(DoorState& door) {
  ShowFile(door, "VORN.ANS", kPauseOnlyDisplay);
  do {
    SetColor(door, 0, 0);
  } while (PollKey(door) != "\r");
}

void DrawMenu(DoorState& door, int16_t choice) {
  for (int16_t item = 1; item <= 4; ++item) {
    GotoXY(door, static_cast<int16_t>(6 + item), kMenuColumn);
    SetColor(door, 15, item == choice ? 1 : 0);
    PrintText(door, kMenuItems[item - 1]);
  }
}

int16_t ChooseMenuItem(DoorState& door) {
  int16_t choice = 1;
  DrawMenu(door, choice);
  for (;;) {
    const Key key = PollKey(door);
    if (key == "2" || key == "B") {
      choice = static_cast<int16_t>(choice % 4 + 1);
    } else if (key == "8" || key == "A") {
      choice = static_cast<int16_t>((choice + 2) % 4 + 1);
    } else if (key == "\r") {
      return choice;
    } else {
      continue;
    }
    DrawMenu(door, choice);
  }
}

[[noreturn]] void RunMainMenu(DoorState& door) {
  for (;;) {
    EnterPlace(door, CallPlace::kMenu);
    ClearConsole(door.machine);
    ShowFile(door, "VORN1.1", kPauseOnlyDisplay);
    switch (ChooseMenuItem(door)) {
      case 1: RegisterPlayer(door); break;
      case 2: ShowPlayerList(door); break;
      case 3: ShowInfo(door); break;
      case kQuitItem:
        ClearScreen(door);
        ReturnToBBS(door);
    }
  }
}

// The call from InitDoor on; it ends only by a ProgramEnd.
[[noreturn]] void RunCall(DoorState& door, const DoorTables& tables) {
  int16_t portMode = kFossilPort;
  int16_t irq = 0;
  InitDoor(door, tables.messages, tables.settings, portMode, 2, irq);
  if (const auto exposure = PlayerFileExposure(door.machine.Files())) {
    TellSysop(door, "PLAYERS.LST can be changed by other users: " + *exposure);
  }
  if (Text why; !EnsurePlayerFile(door.machine.Files(), why)) {
    TellSysop(door, "PLAYERS.LST cannot be created or written: " + why + "; registrations will not be saved");
  }
  ShowCreditScreen(door);
  ShowTitleScreen(door);
  RunMainMenu(door);
}

// The error line as it stands, and for the sysop's log the reason a path
// that may well exist was refused.
[[noreturn]] void RefuseDropFile(Machine& machine, TextView dropFilePath) {
  const Text line = "ERROR: " + Text(dropFilePath) + " not found or BBS type not recognized";
  machine.ShowErrorLine(line);
  const bool tooLong = dropFilePath.size() > kLongestDosPath;
  machine.ReportCallEnd({tooLong ? line + " (" + TooLongPathReason() + ")" : line, {}, {}, 0});
  EndProgram(0);
}

[[noreturn]] void RunDoor(Machine& machine, TextView dropFilePath) {
  std::optional<CallerInfo> caller = ReadDropFile(machine.Files(), dropFilePath);
  if (!caller) RefuseDropFile(machine, dropFilePath);
  if (!dropFilePath.empty() && static_cast<int16_t>(ParseNumber(caller->PortText)) == 0) {
    caller->PortText = NumText(machine.PortForLocalDropFile());  // a local call only with the sysop's console
  }
  if (caller->HandedLine) {  // the line DOOR32.SYS hands over is the port InitDoor opens
    machine.SerialAdoptLine(static_cast<int16_t>(ParseNumber(caller->PortText)), caller->HandedLine->descriptor,
                            caller->HandedLine->protocol);
  }
  const DoorTables tables = FillDoorTables(*caller, machine.DetectMultitasker());
  DoorState door(machine);
  door.CallerNode = caller->NodeText;
  try {
    RunCall(door, tables);
  } catch (const ProgramEnd& end) {  // a signal's end is reported here, on its way to RunSignUpDoor
    ReportSignalledEnd(door, end);
    throw;
  }
}

}  // namespace

Text DropFilePath(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tail.erase(0, tail.find_first_not_of(' ') == Text::npos ? tail.size() : tail.find_first_not_of(' '));
  return AsciiUpperCased(tail);
}

int RunSignUpDoor(Machine& machine, TextView dropFilePath) {
  try {
    RunDoor(machine, dropFilePath);
  } catch (const ProgramEnd& end) {
    machine.RestoreTerminals();
    return end.status;
  }
}

}  // namespace vorn
