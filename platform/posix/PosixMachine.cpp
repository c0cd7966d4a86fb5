#include "platform/posix/PosixMachine.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vorn {

void PosixMachine::GiveUpTimeSlice() { ::usleep(55000); }

int32_t PosixMachine::TickCount() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const double seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + now.tv_nsec / 1e9;
  return static_cast<int32_t>(seconds * kTicksPerDay / 86400.0);
}

void PosixMachine::WaitTicks(int16_t count) { ::usleep(static_cast<useconds_t>(std::abs(count)) * 54925); }

void PosixMachine::ShowErrorLine(std::string_view line) {
  std::fprintf(stderr, "\n%.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace vorn
