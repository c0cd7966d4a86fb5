// Keystroke to its echo over the PTY while the real door waits in its
// registration form: a letter and a backspace in turn, so the field never
// fills and every key is echoed. Reports the median and the 99th percentile.
// BM_KeystrokeToEcho runs on the lines of BenchLines.h: with and without the
// console, listening for an attached console and with one attached, and
// plain, telnet and UTF-8 on standard input and output.
// BM_KeystrokeToEchoBesideIdleNodes: one node of 64, every console in one
// tmux server, measured alone and then while the other 63 wait at their
// menus (it waits at its menu while they start); the ratio of the two 99th
// percentiles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "bench/BenchLines.h"
#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeystrokes = 1000;

// Three Enters save the form and bring the menu back, where no inactivity
// limit runs out while the neighbours start.
bool LeaveForm(DoorSession& door) {
  const size_t mark = door.Received();
  door.CallerTypes("\r\r\r");
  return door.MenuShownSince(mark);
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Microseconds from each keystroke to its echo; none when an echo never came.
std::optional<std::vector<double>> EchoTimes(DoorSession& door, int keystrokes) {
  std::vector<double> microseconds;
  for (int i = 0; i < keystrokes; ++i) {
    const std::string key = i % 2 == 0 ? "q" : "\b";
    const size_t mark = door.Received();
    const auto start = Clock::now();
    door.CallerTypes(key);
    if (!door.Line().WaitForBytesSince(mark, key, Milliseconds(5000))) return std::nullopt;
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    door.Line().Quiet(Milliseconds(2), Milliseconds(100));  // the rest of the echo ("\b \b")
  }
  return microseconds;
}

void BM_KeystrokeToEcho(benchmark::State& state) {
  DoorDirectory directory;
  const DoorOptions options = BenchDoor(state, directory);
  DoorSession door(directory, options);
  door.Line().KeepBytesOnly();
  std::unique_ptr<AttachedSysop> sysop;
  if (!door.ReachForm() || !AttachIfAsked(static_cast<int>(state.range(0)), directory, options, door, sysop)) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  for (auto _ : state) {
    const auto echoes = EchoTimes(door, kKeystrokes);
    if (!echoes) {
      state.SkipWithError("no echo");
      return;
    }
    state.SetIterationTime(Percentile(*echoes, 0.5) / 1e6);
    state.counters["median_us"] = Percentile(*echoes, 0.5);
    state.counters["p99_us"] = Percentile(*echoes, 0.99);
  }
}

BENCHMARK(BM_KeystrokeToEcho)->Apply(BenchLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_KeystrokeToEchoBesideIdleNodes(benchmark::State& state) {
  DoorDirectory directory;
  DoorNodes nodes(directory, ConsoleKind::kTmux);
  nodes.Add(1);
  DoorSession& measured = nodes.Node(0);
  measured.Line().KeepBytesOnly();
  if (!measured.ReachForm()) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  for (auto _ : state) {
    const auto alone = EchoTimes(measured, kKeystrokes);
    if (!alone || !LeaveForm(measured)) {
      state.SkipWithError("no echo, or the form did not end");
      return;
    }
    nodes.Add(kBoardNodes - 1);
    if (!nodes.ReachMenus(1) || !measured.EnterForm()) {
      state.SkipWithError("a neighbour did not reach its menu, or the form did not come back");
      return;
    }
    const auto beside = EchoTimes(measured, kKeystrokes);
    if (!beside || !nodes.AllRunning()) {
      state.SkipWithError("no echo, or a node ended");
      return;
    }
    state.SetIterationTime(Percentile(*beside, 0.5) / 1e6);
    state.counters["alone_median_us"] = Percentile(*alone, 0.5);
    state.counters["alone_p99_us"] = Percentile(*alone, 0.99);
    state.counters["beside_63_median_us"] = Percentile(*beside, 0.5);
    state.counters["beside_63_p99_us"] = Percentile(*beside, 0.99);
    state.counters["p99_ratio"] = Percentile(*beside, 0.99) / Percentile(*alone, 0.99);
  }
}

BENCHMARK(BM_KeystrokeToEchoBesideIdleNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn::e2e
