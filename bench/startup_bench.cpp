// Start-up of the real door: from the BBS starting it to the caller's first
// byte, against the floor of starting a program that writes one byte to the
// same kind of line; and the door's peak memory over a call to its menu and
// back (ru_maxrss).
#include <benchmark/benchmark.h>

#include <chrono>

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
    door.ChooseMenuItem(4);
    if (door.WaitForEnd() != 0 || door.Usage() == nullptr) {
      state.SkipWithError("the door did not end with status 0");
      return;
    }
    peakKilobytes = std::max(peakKilobytes, door.Usage()->ru_maxrss);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floorTotal / n * 1000;
  state.counters["door_ms"] = doorTotal / n * 1000;
  state.counters["door_per_floor"] = doorTotal / floorTotal;
  state.counters["peak_rss_kb"] = static_cast<double>(peakKilobytes);
}

BENCHMARK(BM_StartUpToFirstByte)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::e2e
