// A door library started on the simulated machine, with the sign-up door's
// own tables, for unit and scenario tests.
#pragma once

#include <functional>
#include <optional>

#include "app/DoorConfig.h"
#include "door/core/DoorState.h"
#include "door/core/InitDoor.h"
#include "platform/ProgramEnd.h"
#include "platform/sim/SimMachine.h"

namespace vorn::testing {

inline CallerInfo LocalCaller() { return {"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "180"}; }
inline CallerInfo AnsiCaller() { return {"John Smith", "", "38400 Baud", "1", "1", "30"}; }

// Runs the action; the status of the program end it reached, if any.
inline std::optional<int> EndOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  return std::nullopt;
}

struct DoorHarness {
  SimMachine sim;
  DoorState door{sim};
  DoorTables tables;

  explicit DoorHarness(const CallerInfo& caller = AnsiCaller()) : tables(FillDoorTables(caller, kDos)) {}

  // InitDoor with the door's tables as the application hands them over; a
  // test may change `tables` first. Returns the program end start-up reached.
  std::optional<int> Start() {
    return EndOf([this] {
      int16_t portMode = kFossilPort;
      int16_t irq = 0;
      InitDoor(door, tables.messages, tables.settings, portMode, 2, irq);
    });
  }
};

}  // namespace vorn::testing
