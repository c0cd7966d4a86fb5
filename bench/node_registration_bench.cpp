// 64 callers registering at once, one on each of 64 nodes that share one
// door directory (and one tmux server for their consoles): every node gets
// to its form, then each caller types all three fields in one go, and the
// player list must hold every entry whole. Reports the entries found whole
// against those typed, and the time from the first caller's typing to the
// last confirmation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>
#include <vector>

#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
std::vector<std::string> EntryOf(size_t node) {
  const std::string k = std::to_string(node);
  return {"Player " + k, "Node " + k + " Town", "Clan " + k};
}

// Entries found as three lines in a row, each with its CR LF.
size_t WholeEntries(const std::string& list) {
  std::vector<std::string> lines;
  std::istringstream in(list);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t whole = 0;
  for (size_t node = 0; node < kBoardNodes; ++node) {
    const std::vector<std::string> entry = EntryOf(node);
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
      if (lines[i] == entry[0] + "\r" && lines[i + 1] == entry[1] + "\r" && lines[i + 2] == entry[2] + "\r") {
        ++whole;
        break;
      }
    }
  }
  return whole;
}

void BM_SixtyFourNodesRegisterAtOnce(benchmark::State& state) {
  DoorDirectory directory;
  DoorNodes nodes(directory, ConsoleKind::kTmux);
  if (!nodes.AddAtMenus(kBoardNodes)) {
    state.SkipWithError("a node did not reach its menu");
    return;
  }
  for (size_t k = 0; k < kBoardNodes; ++k) {
    if (!nodes.Node(k).EnterForm()) {
      state.SkipWithError("a node did not reach its form");
      return;
    }
  }
  for (auto _ : state) {
    std::vector<size_t> marks;
    const auto start = Clock::now();
    for (size_t k = 0; k < kBoardNodes; ++k) {
      marks.push_back(nodes.Node(k).Received());
      const std::vector<std::string> entry = EntryOf(k);
      nodes.Node(k).CallerTypes(entry[0] + "\r" + entry[1] + "\r" + entry[2] + "\r");
    }
    for (size_t k = 0; k < kBoardNodes; ++k) {
      if (!nodes.Node(k).Line().WaitForBytesSince(marks[k], "Registration Information Saved")) {
        state.SkipWithError("a registration was not confirmed");
        return;
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["entries_typed"] = static_cast<double>(kBoardNodes);
    state.counters["entries_whole"] = static_cast<double>(WholeEntries(directory.Read("PLAYERS.LST")));
  }
}

BENCHMARK(BM_SixtyFourNodesRegisterAtOnce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::e2e
