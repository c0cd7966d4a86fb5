// The lines the door benchmarks run on, from two arguments: the first how the
// caller is reached (0 a PTY device, no console; 1 the same with the console
// in tmux; 2 the PTY as the door's standard input and output), the second
// the line's layers (0 none, 1 telnet, 2 UTF-8). Each run is labelled so.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

inline DoorOptions BenchDoor(benchmark::State& state) {
  static constexpr ConsoleKind kConsoles[] = {ConsoleKind::kHeadless, ConsoleKind::kTmux, ConsoleKind::kStdio};
  static constexpr const char* kConsoleNames[] = {"device", "device+tmux", "stdio"};
  static constexpr const char* kLayerNames[] = {"plain", "telnet", "utf8"};
  DoorOptions options{kConsoles[state.range(0)], "DOOR.SYS", DoorSys("John Caller", "60")};
  options.telnet = state.range(1) == 1;
  options.utf8 = state.range(1) == 2;
  state.SetLabel(std::string(kConsoleNames[state.range(0)]) + " " + kLayerNames[state.range(1)]);
  return options;
}

// The runs: the console's cost on a plain line, and each layer beside plain stdio.
inline void BenchLines(benchmark::internal::Benchmark* bench) {
  bench->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})->Args({2, 2});
}

}  // namespace vorn::e2e
