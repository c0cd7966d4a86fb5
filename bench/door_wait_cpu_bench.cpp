// The CPU the real door uses while it waits for the caller, at the menu and
// in the registration form: its user and system time over 10 seconds of
// wall time, as a share of one core. Arguments: where it waits (0 menu,
// 1 form) and the console (0 headless, 1 tmux).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWatch = std::chrono::seconds(10);

// User plus system time of a running process, from /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  for (int index = 3; fields >> field && index <= 15; ++index)
    if (index == 14 || index == 15) ticks += std::stol(field);
  return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

bool ReachWait(DoorSession& door, bool inForm) {
  if (!door.ReachMenu()) return false;
  if (!inForm) return true;
  const size_t mark = door.Received();
  door.ChooseMenuItem(1);
  return door.ScreenFileShown("Sign.Ans", mark) && door.Line().WaitForBytesSince(mark, "\x1b[25D");
}

void BM_CpuWhileWaiting(benchmark::State& state) {
  DoorDirectory directory;
  DoorSession door(directory, {state.range(1) == 1 ? ConsoleKind::kTmux : ConsoleKind::kHeadless, "DOOR.SYS",
                               DoorSys("John Caller", "60")});
  if (!ReachWait(door, state.range(0) == 1)) {
    state.SkipWithError("the door did not reach the wait");
    return;
  }
  for (auto _ : state) {
    const double cpuBefore = CpuSeconds(door.DoorPid());
    const auto start = Clock::now();
    while (Clock::now() - start < kWatch) door.Line().Pump(Milliseconds(100));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_percent_of_core"] = (CpuSeconds(door.DoorPid()) - cpuBefore) / wall * 100;
  }
}

BENCHMARK(BM_CpuWhileWaiting)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"form", "console"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorn::e2e
