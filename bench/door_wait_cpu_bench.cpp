// What the real door costs while it waits for somebody to type: how often it
// wakes up (its voluntary sleeps, from /proc/<pid>/status) and its CPU time
// (from /proc/<pid>/schedstat) as a share of one core, over a stretch of
// wall time. Each case measures the door as it is and, beside it in the same
// run, the same door built to end every idle at the next tick
// (vornsign_every_tick), as a door that looks at everything once a tick
// waits: the every_tick counters.
//
// BM_CpuWhileWaiting arguments: where it waits (0 title, 1 menu, 2 form,
// 3 list, 4 chat) and how the sysop sees the call, numbered as the lines of
// BenchLines.h (0 headless, 1 the console in tmux, 3 a console socket nobody
// is attached to, 4 one attached console). BM_SixtyFourIdleNodes:
// 64 doors at their menus, each with its own caller and console, all the
// consoles in one tmux server, measured together. BM_NobodyWatching: doors
// at the title and the menu that nobody watches, over ten minutes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchLines.h"
#include "bench/DoorCost.h"
#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWatchEveryTick = std::chrono::seconds(5);  // 18 wakes a second: steady after a moment

enum Place { kTitle, kMenu, kForm, kList, kChat };

bool ReachPlace(DoorSession& door, int place) {
  switch (place) {
    case kTitle: return door.ReachTitle();
    case kMenu: return door.ReachMenu();
    case kForm: return door.ReachForm();
    case kList: {
      if (!door.ReachMenu()) return false;
      const size_t mark = door.Received();
      door.ChooseMenuItem(2);
      return door.KeyAwaitedAfterScreenFile("Listing.ans", mark);
    }
    default:
      if (!door.ReachForm()) return false;
      door.SysopAlt('c');
      return door.CallerSees("this is the Sysop.");
  }
}


std::optional<Cost> WaitingDoorCost(int place, int console, bool everyTick, Clock::duration stretch) {
  DoorDirectory directory;
  DoorOptions options = LineDoor(console, 0, directory);
  if (everyTick) options.program = VORN_EVERY_TICK_DOOR;
  DoorSession door(directory, options);
  std::unique_ptr<AttachedSysop> sysop;
  if (!ReachPlace(door, place) || !AttachIfAsked(console, directory, options, door, sysop)) return std::nullopt;
  const Cost cost = Watch(door, stretch, [&] { return UseOf(door.DoorPid()); });
  if (!door.Running()) return std::nullopt;
  return cost;
}

void BM_CpuWhileWaiting(benchmark::State& state) {
  const int place = static_cast<int>(state.range(0)), console = static_cast<int>(state.range(1));
  for (auto _ : state) {
    const auto sleeping = WaitingDoorCost(place, console, false, kWatch);
    const auto everyTick = WaitingDoorCost(place, console, true, kWatchEveryTick);
    if (!sleeping || !everyTick) {
      state.SkipWithError("the door did not reach the wait, or left it");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(kWatch).count());
    state.counters["wakes_per_s"] = sleeping->wakesPerSecond;
    state.counters["cpu_percent_of_core"] = sleeping->percentOfCore;
    state.counters["every_tick_wakes_per_s"] = everyTick->wakesPerSecond;
    state.counters["every_tick_cpu_percent"] = everyTick->percentOfCore;
  }
}

BENCHMARK(BM_CpuWhileWaiting)
    ->Args({kTitle, 0})->Args({kMenu, 0})->Args({kForm, 0})->Args({kList, 0})
    ->Args({kTitle, 1})->Args({kMenu, 1})->Args({kForm, 1})->Args({kList, 1})->Args({kChat, 1})
    ->Args({kMenu, kListeningLine})->Args({kForm, kListeningLine})
    ->Args({kMenu, kAttachedLine})->Args({kForm, kAttachedLine})
    ->ArgNames({"place", "console"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Nobody watching (no console, no attached watcher): a door at its title
// and one at its menu, each headless and with a console socket nobody is
// attached to, side by side for ten minutes with the time limit further
// off; the wake-ups each had in that time (a door that redraws the minutes
// field nobody sees has ten).
constexpr auto kUnwatched = std::chrono::minutes(10);

void BM_NobodyWatching(benchmark::State& state) {
  struct Waiting {
    const char* name;
    int place;
    int line;
  };
  constexpr Waiting kDoors[] = {
      {"title", kTitle, 0}, {"menu", kMenu, 0}, {"title_listening", kTitle, kListeningLine},
      {"menu_listening", kMenu, kListeningLine}};
  DoorDirectory directory;
  std::vector<std::unique_ptr<DoorSession>> doors;
  for (const Waiting& waiting : kDoors) {
    doors.push_back(std::make_unique<DoorSession>(directory, LineDoor(waiting.line, 0, directory)));
    if (!ReachPlace(*doors.back(), waiting.place)) {
      state.SkipWithError("a door did not reach its wait");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<ProcessUse> before;
    for (auto& door : doors) {
      door->Line().Quiet(kSettle);
      before.push_back(UseOf(door->DoorPid()));
    }
    const auto start = Clock::now();
    while (Clock::now() - start < kUnwatched) {
      for (auto& door : doors) door->Line().Pump(Milliseconds(25));
    }
    for (size_t i = 0; i < doors.size(); ++i) {
      if (!doors[i]->Running()) {
        state.SkipWithError("a door left its wait");
        return;
      }
      const ProcessUse used = UseOf(doors[i]->DoorPid()) - before[i];
      state.counters[std::string(kDoors[i].name) + "_wakes"] = static_cast<double>(used.sleeps);
    }
    state.SetIterationTime(std::chrono::duration<double>(kUnwatched).count());
  }
}

BENCHMARK(BM_NobodyWatching)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_SixtyFourIdleNodes(benchmark::State& state) {
  DoorDirectory directory;
  DoorNodes nodes(directory, ConsoleKind::kTmux);
  if (!nodes.AddAtMenus(kBoardNodes)) {
    state.SkipWithError("a node did not reach its menu");
    return;
  }
  const pid_t tmux = nodes.TmuxPid();
  for (auto _ : state) {
    const Cost doors = Watch(nodes.Node(0), kWatch, [&] { return nodes.Use(); });
    const Cost server = Watch(nodes.Node(0), kWatchEveryTick, [&] { return UseOf(tmux); });
    if (!nodes.AllRunning()) {
      state.SkipWithError("a node ended");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(kWatch).count());
    state.counters["doors_wakes_per_s"] = doors.wakesPerSecond;
    state.counters["doors_cpu_percent_of_core"] = doors.percentOfCore;
    state.counters["tmux_cpu_percent_of_core"] = server.percentOfCore;
  }
}

BENCHMARK(BM_SixtyFourIdleNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vorn::e2e
