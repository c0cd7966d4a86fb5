// The ends of a call. ReturnToBBS is the single end of a running call: it
// leaves both screens in the default colours and a notice for the sysop,
// closes the port and ends the program through EndProgram(0).
#include "door/supervision/CallEnds.h"

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/supervision/StatusArea.h"
#include "door/supervision/SupervisionSettings.h"
#include "platform/ProgramEnd.h"

namespace vorn {
namespace {

constexpr int kHangUpSlot = 14;
constexpr int kNoCarrierSlot = 15;
constexpr int kReturningSlot = 17;

}  // namespace

void HangUp(DoorState& door) {
  ShowStatusMessage(door, door.messages[kHangUpSlot]);
  if (door.LocalMode) return;
  door.machine.SerialSetDtr(0);
  door.machine.WaitTicks(door.settings[setting::kDtrLowTicks]);
  door.machine.SerialSetDtr(1);
}

// The line is already gone, so there is no hang-up.
void CarrierLost(DoorState& door) {
  ShowStatusMessage(door, door.messages[kNoCarrierSlot]);
  door.machine.WaitTicks(door.settings[setting::kCarrierPauseTicks]);
  ReturnToBBS(door);
}

void ReturnToBBS(DoorState& door) {
  if (door.EmulationLevel != kPlainText) {
    door.machine.SerialSend(texts::kAnsiReset);
    PrintLocal(door, texts::kAnsiReset);
  }
  if (door.LocalMode) {
    SetConsoleCursor(door, 0, 0);
    ClearConsole(door.machine);
  } else {
    ShowStatusMessage(door, door.messages[kReturningSlot]);
  }
  if (door.PortMode != kLocalPort) door.machine.SerialClose();
  EndProgram(0);
}

}  // namespace vorn
