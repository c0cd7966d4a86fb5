// Start-up of the real door: from the BBS starting it to the caller's first
// byte, against the floor of starting a program that writes one byte to the
// same kind of line; and the door's peak memory over a call to its menu, its
// information screen and back: its own high-water mark (VmHWM), read while it
// still runs (a forked child's ru_maxrss would carry the parent's over).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/ProcessMemory.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsToFirstByte(CallerLine& line, Clock::time_point start) {
  PollUntil(Milliseconds(10000), [&] { return !line.Received().empty(); }, [&] { line.Pump(Milliseconds(1)); });
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double FloorSeconds() {
  CallerLine line;
  line.KeepBytesOnly();
  const auto start = Clock::now();
  ChildProcess echo({{"/bin/sh", "-c", "printf x"}, {}, {}, -1, line.SlaveFd(), -1, false});
  return SecondsToFirstByte(line, start);
}

void BM_StartUpToFirstByte(benchmark::State& state) {
  DoorDirectory directory;
  double floorTotal = 0;
  double doorTotal = 0;
  long peakKilobytes = 0;
  for (auto _ : state) {
    floorTotal += FloorSeconds();
    const auto start = Clock::now();
    DoorSession door(directory, {ConsoleKind::kHeadless, "DOOR.SYS", DoorSys("John Caller", "60")});
    const double seconds = SecondsToFirstByte(door.Line(), start);
    doorTotal += seconds;
    state.SetIterationTime(seconds);
    if (!door.ReachMenu()) {
      state.SkipWithError("the door did not reach its menu");
      return;
    }
    size_t mark = door.Received();
    door.ChooseMenuItem(3);
    if (!door.ScreenFileShown("INFO1.ans", mark)) {
      state.SkipWithError("the information screen did not come");
      return;
    }
    mark = door.Received();
    door.CallerTypes("x");
    if (!door.MenuShownSince(mark)) {
      state.SkipWithError("the menu did not come back");
      return;
    }
    peakKilobytes = std::max(peakKilobytes, PeakResidentKilobytes(door.DoorPid()));
    door.ChooseMenuItem(4);
    if (door.WaitForEnd() != 0) {
      state.SkipWithError("the door did not end with status 0");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floorTotal / n * 1000;
  state.counters["door_ms"] = doorTotal / n * 1000;
  state.counters["door_per_floor"] = doorTotal / floorTotal;
  state.counters["peak_vmhwm_kb"] = static_cast<double>(peakKilobytes);
}

BENCHMARK(BM_StartUpToFirstByte)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::e2e
