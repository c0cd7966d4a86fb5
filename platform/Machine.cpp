/*
 * Wraps tick differences at midnight and builds small idle and screen helpers on Machine's virtual
 * calls.
 */
#include "platform/Machine.h"

namespace vorn {

int32_t TicksAhead(int32_t fromTick, int32_t toTick) {
  int32_t ahead = (toTick - fromTick) % kTicksPerDay;
  // From 1573039 to 5, the remainder -1573034 becomes 6 ticks ahead.
  if (ahead < 0) ahead += kTicksPerDay;
  return ahead <= kTicksPerDay / 2 ? ahead : 0;
}

void Machine::GiveUpTimeSlice() { IdleUntil((TickCount() + 1) % kTicksPerDay, WakeOn::kInput); }

void ClearConsole(Machine& machine) {
  BlankRows(machine.Video(), 1, 24, 7);
  machine.SetConsoleCursor(0, 0);
}

}  // namespace vorn
