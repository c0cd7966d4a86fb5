// Keystroke to its echo over the PTY while the real door waits in its
// registration form: a letter and a backspace in turn, so the field never
// fills and every key is echoed. Reports the median and the 99th percentile.
// BM_KeystrokeToEcho runs on the lines of BenchLines.h: with and without the
// console, listening for an attached console and with one attached, and
// plain, telnet and UTF-8 on standard input and output.
// BM_KeystrokeToEchoBesideIdleNodes: one node of 64, every console in one
// tmux server, measured alone, while the other 63 wait at their menus (it
// waits at its menu while they start), and alone again; the ratio of the
// 99th percentiles.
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
// Beside the neighbours each part takes more, so that its 99th percentile
// stands on 30 samples rather than on the machine's few worst moments.
constexpr int kKeystrokesEachPart = 3000;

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

// Alone, beside the 63, then alone again once they are gone, so that the
// two alone runs bracket the other in time; the alone figures pool both.
void BM_KeystrokeToEchoBesideIdleNodes(benchmark::State& state) {
  DoorDirectory directory;
  DoorNodes nodes(directory, ConsoleKind::kTmux);
  if (!nodes.AddAtMenus(1) || !nodes.Node(0).EnterForm()) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  DoorSession& measured = nodes.Node(0);
  measured.Line().KeepBytesOnly();
  for (auto _ : state) {
    auto alone = EchoTimes(measured, kKeystrokesEachPart);
    if (!alone || !LeaveForm(measured) || !nodes.AddAtMenus(kBoardNodes - 1) || !measured.EnterForm()) {
      state.SkipWithError("no echo, the form did not end, or a neighbour did not reach its menu");
      return;
    }
    const auto beside = EchoTimes(measured, kKeystrokesEachPart);
    const bool neighboursRan = nodes.AllRunning();
    nodes.KeepFirst(1);
    const auto aloneAgain = EchoTimes(measured, kKeystrokesEachPart);
    if (!beside || !neighboursRan || !aloneAgain) {
      state.SkipWithError("no echo, or a node ended");
      return;
    }
    alone->insert(alone->end(), aloneAgain->begin(), aloneAgain->end());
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
