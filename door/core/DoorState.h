// DoorState: the door library's one run-time record, from InitDoor until the
// program ends. Every library routine takes it explicitly; there is no other
// state. It owns the library's copies of the two tables and the local screen.
#pragma once

#include <cstdint>
#include <optional>

#include "door/core/DoorTables.h"
#include "door/terminal/LocalScreen.h"
#include "platform/Machine.h"

namespace vorn {

struct DoorState {
  explicit DoorState(Machine& m) : machine(m), screen(m.Video()) {}
  DoorState(const DoorState&) = delete;
  DoorState& operator=(const DoorState&) = delete;

  Machine& machine;

  // The library's copies of the application's tables.
  DoorSettings settings;
  DoorMessages messages;

  // Set by InitDoor.
  int16_t TextBottomRow = 0;
  int16_t InactivityLimit = 0;
  int16_t LocalAvatar = 0;
  bool DisplayKeysEnabled = false;
  int16_t ComPort = 0;
  int16_t EmulationLevel = kPlainText;
  bool LocalMode = false;
  int16_t PortMode = kLocalPort;
  bool MonoScreen = false;
  bool UnderDesqview = false;  // never true on this platform

  // The call clock.
  int32_t TimeLimitSeconds = 0;
  int32_t ClockStart = 0;
  bool LowTimeWarned = false;
  int32_t LastClockSecond = -1;  // the previous reading, to recognise the pass of midnight
  int32_t CallStartSecond = 0;   // when the clock started, moved back a day at midnight as ClockStart is

  // The minutes the status area's time field shows; none once anything
  // else was written there (a notice, a blanked row, the paused field).
  std::optional<int32_t> MinutesInField;

  // The poll loop.
  bool InShell = false;

  // The node the drop file names (empty when none), for the call's end report.
  Text CallerNode;
  // Where in the door the call is, for the sysop's list of calls.
  CallPlace Place = CallPlace::kTitle;

  // The caller's keys (CallerKeys): a character read ahead to see whether
  // a key's sequence follows an ESC, not yet taken (-1 for none). Every key
  // wait asks InputWaiting before it idles, which counts the held character.
  int16_t CallerHeldChar = -1;

  // The local screen emulator; its CurrentAttribute, CursorRow and
  // CursorColumn are what the terminal codes read.
  LocalScreen screen;
};

}  // namespace vorn
