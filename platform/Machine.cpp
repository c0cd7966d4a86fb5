#include "platform/Machine.h"

namespace vorn {

// Two ticks of the day, as the tick count gives them, need no division.
int32_t TicksAhead(int32_t fromTick, int32_t toTick) {
  const bool ofTheDay = fromTick >= 0 && fromTick < kTicksPerDay && toTick >= 0 && toTick < kTicksPerDay;
  const int32_t apart = toTick - fromTick;
  const int32_t ahead = !ofTheDay ? ((apart % kTicksPerDay) + kTicksPerDay) % kTicksPerDay
                        : apart < 0 ? apart + kTicksPerDay
                                    : apart;
  return ahead <= kTicksPerDay / 2 ? ahead : 0;
}

void Machine::GiveUpTimeSlice() { IdleUntil((TickCount() + 1) % kTicksPerDay, WakeOn::kInput); }

void ClearConsole(Machine& machine) {
  BlankRows(machine.Video(), 1, 24, 7);
  machine.SetConsoleCursor(0, 0);
}

}  // namespace vorn
