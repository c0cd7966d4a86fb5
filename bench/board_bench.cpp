// The sysop's board (`vornsign --board`): what it costs while 64 doors wait
// at their menus, with no page open (it waits on the folder alone) and with
// a page open watching one call (each door asked for its listing every
// kListingRefreshSeconds), the doors' own cost beside; and how long a key
// typed on the page takes to come back as the picture in the page: from
// the keydown to the page's screen changing, through the board, the door
// and back, in headless Chromium.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>

#include "bench/DoorCost.h"
#include "tests/e2e/harness/BbsNodes.h"
#include "tests/e2e/harness/BrowserPage.h"
#include "tests/e2e/harness/SysopBoard.h"

namespace vorn::e2e {
namespace {

constexpr auto kBoardWatch = std::chrono::seconds(30);
constexpr int kPageKeystrokes = 40;

// Resolves with the microseconds from a keydown on the page's screen to the screen's first change.
std::string KeyToPicture(const std::string& key) {
  return R"((() => new Promise((done) => {
    const screen = document.getElementById('screen');
    const before = screen.textContent;
    const observer = new MutationObserver(() => {
      if (screen.textContent === before) return;
      observer.disconnect();
      done(String(Math.round((performance.now() - start) * 1000)));
    });
    observer.observe(screen, { subtree: true, childList: true, characterData: true });
    const start = performance.now();
    screen.dispatchEvent(new KeyboardEvent('keydown', { key: ')" + key + R"(', bubbles: true }));
  }))())";
}

bool OpenOn(BrowserPage& page, const SysopBoard& board, int node) {
  if (board.Address().empty() || !page.Navigate(board.Address())) return false;
  const std::string row = "[...document.querySelectorAll('#nodes tr')].find((row) => row.cells[0].textContent === '" +
                          std::to_string(node) + "')";
  if (!page.WaitFor(row + " !== undefined", kScreenWait)) return false;
  page.Evaluate(row + ".click()");
  return page.WaitFor("document.querySelector('#screen').textContent.trim() !== ''", kScreenWait);
}

void BM_BoardBesideSixtyFourIdleNodes(benchmark::State& state) {
  DoorDirectory directory;
  const std::string folder = directory.NewScratch() + "/sockets";
  DoorNodes nodes(directory, ConsoleKind::kHeadless);
  nodes.ListenIn(folder);
  if (!nodes.AddAtMenus(kBoardNodes)) {
    state.SkipWithError("a node did not reach its menu");
    return;
  }
  SysopBoard board(directory.NewScratch(), folder);
  const auto boardUse = [&] { return UseOf(board.Pid()); };
  for (auto _ : state) {
    const Cost alone = Watch(nodes.Node(0), kBoardWatch, boardUse);
    BrowserPage page(directory.NewScratch());
    if (!OpenOn(page, board, 1)) {
      state.SkipWithError("the page did not show node 1");
      return;
    }
    ProcessUse doorsBefore = nodes.Use();
    const Cost watched = Watch(nodes.Node(0), kBoardWatch, boardUse);
    const ProcessUse doors = nodes.Use() - doorsBefore;
    state.SetIterationTime(std::chrono::duration<double>(kBoardWatch).count());
    state.counters["board_wakes_per_s"] = alone.wakesPerSecond;
    state.counters["board_cpu_percent_of_core"] = alone.percentOfCore;
    state.counters["page_open_board_wakes_per_s"] = watched.wakesPerSecond;
    state.counters["page_open_board_cpu_percent"] = watched.percentOfCore;
    const double seconds = std::chrono::duration<double>(kBoardWatch).count();
    state.counters["page_open_doors_wakes_per_s"] = static_cast<double>(doors.sleeps) / seconds;
    state.counters["page_open_doors_cpu_percent"] = static_cast<double>(doors.cpuNanoseconds) / 1e9 / seconds * 100;
  }
  if (!nodes.AllRunning()) state.SkipWithError("a node ended");
}

BENCHMARK(BM_BoardBesideSixtyFourIdleNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_KeyToPictureThroughTheBoard(benchmark::State& state) {
  DoorDirectory directory;
  const std::string folder = directory.NewScratch() + "/sockets";
  DoorSession door(directory, DoorOptions{.console = ConsoleKind::kHeadless,
                                          .dropFile = NodeDoorSys("Cleo Park", 5),
                                          .consoleSocket = folder + "/"});
  if (!door.ReachForm()) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  SysopBoard board(directory.NewScratch(), folder);
  BrowserPage page(directory.NewScratch());
  if (!OpenOn(page, board, 5)) {
    state.SkipWithError("the page did not show node 5");
    return;
  }
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < kPageKeystrokes; ++i) {
      door.Line().Pump(Milliseconds(50));
      const auto micros = page.Evaluate(KeyToPicture(i % 2 == 0 ? "q" : "Backspace"));
      if (!micros) {
        state.SkipWithError("the page's screen did not change after a key");
        return;
      }
      times.push_back(std::stod(*micros));
    }
    std::sort(times.begin(), times.end());
    state.SetIterationTime(times[times.size() / 2] / 1e6);
    state.counters["page_median_us"] = times[times.size() / 2];
    state.counters["page_p90_us"] = times[times.size() * 9 / 10];
  }
}

BENCHMARK(BM_KeyToPictureThroughTheBoard)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn::e2e
