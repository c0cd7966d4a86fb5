// What the terminal probe costs a call: from the BBS starting the door to
// the credits on the caller's screen (the first screen) and to the title
// (the first screen after the probe's answers are in), for a call with the
// line pinned to the bytes the door always sent and for calls with nothing
// set, on a terminal that answers and on one that never does. The ratios
// are what to read: the probed calls against the pinned one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <optional>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;

struct FirstScreens {
  double credits = 0;
  double title = 0;
};

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// One call to its title; nothing when a screen did not come.
std::optional<FirstScreens> TimeToTitle(bool probe, bool answers) {
  DoorDirectory directory;
  DoorOptions options{ConsoleKind::kHeadless};
  options.probe = probe;
  options.utf8 = probe;
  options.formFeedIsLineFeed = probe;
  options.callerAnswers = answers;
  const auto start = Clock::now();
  DoorSession door(directory, options);
  FirstScreens times;
  if (!door.ReceivedSince(0, "LWARRICKST")) return std::nullopt;
  times.credits = SecondsSince(start);
  if (!door.KeyAwaitedAfterScreenFile("VORN.ANS", 0)) return std::nullopt;
  times.title = SecondsSince(start);
  door.SignalDoor(SIGTERM);
  door.WaitForEnd();
  return times;
}

void BM_ProbeCostToFirstScreens(benchmark::State& state, bool answers) {
  FirstScreens pinned, probed;
  for (auto _ : state) {
    const auto base = TimeToTitle(false, true);
    const auto asked = TimeToTitle(true, answers);
    if (!base || !asked) {
      state.SkipWithError("a screen did not come");
      return;
    }
    pinned.credits += base->credits;
    pinned.title += base->title;
    probed.credits += asked->credits;
    probed.title += asked->title;
    state.SetIterationTime(asked->title);
  }
  state.counters["credits_probed_per_pinned"] = probed.credits / pinned.credits;
  state.counters["title_probed_per_pinned"] = probed.title / pinned.title;
  state.counters["pinned_title_ms"] = pinned.title / static_cast<double>(state.iterations()) * 1000;
}

BENCHMARK_CAPTURE(BM_ProbeCostToFirstScreens, Answering, true)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProbeCostToFirstScreens, NeverAnswering, false)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::e2e
