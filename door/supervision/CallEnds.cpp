// The ends of a call. ReturnToBBS is the single end of a running call that
// the door decides on: it leaves both screens in the default colours and a
// notice for the sysop, closes the port, reports how the call ended and ends
// the program through EndProgram(0). A signal's end comes from the machine
// instead and is reported as it passes.
#include "door/supervision/CallEnds.h"

#include <algorithm>
#include <utility>

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/StatusArea.h"
#include "door/core/DoorTables.h"
#include "platform/ProgramEnd.h"

namespace vorn {
namespace {


// The notice without the line ends and blanks that place it on a screen.
Text NoticeLine(TextView notice) {
  const size_t first = notice.find_first_not_of(" \r\n");
  if (first == TextView::npos) return {};
  return Text(notice.substr(first, notice.find_last_not_of(" \r\n") - first + 1));
}

// The call's whole minutes as the clock counted them; the time keys change
// what is left, not how long the caller has been on.
int32_t MinutesUsed(DoorState& door) { return std::max<int32_t>(SecondsSinceCallStart(door), 0) / 60; }

void ReportCallEnd(DoorState& door, Text how) {
  door.machine.ReportCallEnd({std::move(how), door.messages[slot::kUserName], door.CallerNode, MinutesUsed(door)});
}

}  // namespace

void TellSysop(DoorState& door, Text notice) {
  door.machine.TellSysop({std::move(notice), door.messages[slot::kUserName], door.CallerNode, MinutesUsed(door)});
}

void ReportSignalledEnd(DoorState& door, const ProgramEnd& end) {
  if (!end.signal.empty()) ReportCallEnd(door, "Ended by " + Text(end.signal));
}

void HangUp(DoorState& door) {
  ShowStatusMessage(door, door.messages[kHangUpEnd]);
  if (door.LocalMode) return;
  door.machine.SerialSetDtr(0);
  door.machine.WaitTicks(door.settings[setting::kDtrLowTicks]);
  door.machine.SerialSetDtr(1);
}

// The line is already gone, so there is no hang-up.
void CarrierLost(DoorState& door) {
  ShowStatusMessage(door, door.messages[kNoCarrierEnd]);
  door.machine.WaitTicks(door.settings[setting::kCarrierPauseTicks]);
  ReturnToBBS(door, kNoCarrierEnd);
}

void ReturnToBBS(DoorState& door, CallEndNotice how) {
  if (door.EmulationLevel != kPlainText) {
    door.machine.SerialSend(texts::kAnsiReset);
    PrintLocal(door, texts::kAnsiReset);
  }
  if (door.LocalMode) {
    SetConsoleCursor(door, 0, 0);
    ClearConsole(door.machine);
  } else {
    ShowStatusMessage(door, door.messages[kReturningEnd]);
  }
  if (door.PortMode != kLocalPort) door.machine.SerialClose();
  ReportCallEnd(door, NoticeLine(door.messages[how]));
  EndProgram(0);
}

}  // namespace vorn
