/*
 * Brings a new DoorState to the point where a call can run. The tables are copied first because
 * the later steps read settings and texts from those copies. The port is settled before the clock
 * starts, and the clock runs before the first status draw and poll.
 */
#include "door/core/InitDoor.h"

#include "door/supervision/CallClock.h"
#include "door/supervision/CallPlace.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/TerminalCodes.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

constexpr TextView kFossilSuffix = " (Fossil)";

// On this machine the text buffer is the cell buffer the machine hands out;
// the adapter code only tells a monochrome console from a colour one.
void ChooseVideoBuffer(DoorState& door) {
  door.MonoScreen = door.machine.VideoAdapterType() <= 2;
  door.UnderDesqview = false;
}

void OpenPort(DoorState& door, int16_t& portMode, int16_t handshake, int16_t& irq) {
  Machine& machine = door.machine;
  if (portMode == kFossilPort) {
    const int16_t answer = machine.FossilInit(static_cast<int16_t>(door.ComPort - 1));
    ClearConsole(machine);
    // Without the signature the mode becomes UART here, and the separate test below then opens it
    // that way.
    if (answer != kFossilSignature) portMode = kUartPort;
  }
  if (portMode == kUartPort) {
    machine.SerialOpen(door.ComPort, irq, 0, 0, 0, handshake, 0);
    machine.SerialSetCarrierWatch(1);
  } else if (portMode == kFossilPort) {
    machine.SerialOpen(door.ComPort, irq, 0, 0, 0, handshake, 1);
    ClearConsole(machine);
    machine.SerialSetCarrierWatch(1);
    // Only the library's copy gains the suffix; the application's table is const here.
    door.messages[slot::kConnection] += kFossilSuffix;
  } else {
    // SerialOpen takes the IRQ by reference, so it gets a throwaway and the caller's irq stays
    // untouched.
    int16_t noIrq = 0;
    machine.SerialOpen(0, noIrq, 0, 0, 0, 0, 0);
  }
  door.PortMode = portMode;
}

}  // namespace

void InitDoor(DoorState& door, const DoorMessages& messages, const DoorSettings& settings, int16_t& portMode,
              int16_t handshake, int16_t& irq) {
  ClearConsole(door.machine);
  door.settings = settings;
  door.messages = messages;
  door.TextBottomRow = door.settings[setting::kTextBottomRow];
  door.machine.DetectMultitasker();  // chooses how idle time is given up
  ChooseVideoBuffer(door);
  door.screen.InitEmulator(door.settings[setting::kLocalAvatar], door.TextBottomRow);
  door.InactivityLimit = door.settings[setting::kInactivityLimit];
  door.DisplayKeysEnabled = true;
  door.ComPort = static_cast<int16_t>(ParseNumber(door.messages[slot::kPortText]));
  door.EmulationLevel = static_cast<int16_t>(ParseNumber(door.messages[slot::kEmulationText]));
  door.LocalAvatar = door.settings[setting::kLocalAvatar];
  door.LocalMode = door.ComPort == 0;
  // Port 0 overrides the mode asked for; otherwise OpenPort could probe FOSSIL port -1.
  if (door.LocalMode) portMode = kLocalPort;
  OpenPort(door, portMode, handshake, irq);
  // Must come before UpdateStatus: with the limit still 0, its clock check would find no time left
  // and end the call.
  StartCallClock(door);
  DescribeCall(door);
  UpdateStatus(door, 1);
  PollEvents(door);
  ClearScreen(door);
}

}  // namespace vorn
