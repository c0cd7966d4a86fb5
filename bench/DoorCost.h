// What doors cost while they wait, over a stretch of wall time: how often
// they wake up (their voluntary sleeps, from /proc/<pid>/status) and their
// CPU time (from /proc/<pid>/schedstat) as a share of one core.
#pragma once

#include <chrono>
#include <functional>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

// A whole minute holds one change of the minutes field, the one moment a
// quiet wait has to wake for.
inline constexpr auto kWatch = std::chrono::seconds(60);
inline constexpr Milliseconds kSettle{500};  // the last redraw and key timeouts after arriving

struct Cost {
  double wakesPerSecond = 0;
  double percentOfCore = 0;
};

// Pumps the door's caller's line meanwhile, so that door never waits on it.
inline Cost Watch(DoorSession& door, std::chrono::steady_clock::duration stretch,
                  const std::function<ProcessUse()>& use) {
  using Clock = std::chrono::steady_clock;
  door.Line().Quiet(kSettle);
  const ProcessUse before = use();
  const auto start = Clock::now();
  while (Clock::now() - start < stretch) door.Line().Pump(Milliseconds(100));
  const ProcessUse used = use() - before;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return {static_cast<double>(used.sleeps) / seconds, static_cast<double>(used.cpuNanoseconds) / 1e9 / seconds * 100};
}

}  // namespace vorn::e2e
