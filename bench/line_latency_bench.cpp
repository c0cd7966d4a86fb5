// Keystroke to its echo over the PTY while the real door waits in its
// registration form: a letter and a backspace in turn, so the field never
// fills and every key is echoed. Reports the median and the 99th percentile,
// on the lines of BenchLines.h: with and without the console, and plain,
// telnet and UTF-8 on standard input and output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/BenchLines.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool ReachForm(DoorSession& door) {
  if (!door.ReachMenu()) return false;
  const size_t mark = door.Received();
  door.ChooseMenuItem(1);
  return door.ScreenFileShown("Sign.Ans", mark) && door.Line().WaitForBytesSince(mark, "\x1b[25D");
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

void BM_KeystrokeToEcho(benchmark::State& state) {
  DoorDirectory directory;
  DoorSession door(directory, BenchDoor(state));
  door.Line().KeepBytesOnly();
  if (!ReachForm(door)) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  std::vector<double> microseconds;
  bool letter = true;
  for (auto _ : state) {
    const std::string key = letter ? "q" : "\b";
    const size_t mark = door.Received();
    const auto start = Clock::now();
    door.CallerTypes(key);
    if (!door.Line().WaitForBytesSince(mark, key, Milliseconds(5000))) {
      state.SkipWithError("no echo");
      return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    microseconds.push_back(seconds * 1e6);
    door.Line().Quiet(Milliseconds(2), Milliseconds(100));  // the rest of the echo ("\b \b")
    letter = !letter;
  }
  state.counters["median_us"] = Percentile(microseconds, 0.5);
  state.counters["p99_us"] = Percentile(microseconds, 0.99);
}

BENCHMARK(BM_KeystrokeToEcho)->Apply(BenchLines)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn::e2e
