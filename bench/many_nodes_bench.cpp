// Many doors idle at their menus on one machine, each with its own caller on
// a PTY and no console, as a board's quiet nodes are: over a minute, how
// often they wake and their CPU as a share of one core, all together; and
// what each costs in memory: its proportional share of resident memory (PSS)
// and its share of the kernel's page tables, kernel stacks and slab (their
// growth while the doors started, divided among them; the machine's other
// work moves it too). 256 nodes always; 1024 when VORN_BENCH_NODES=1024, as
// that run starts a thousand doors and takes a few minutes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench/DoorCost.h"
#include "bench/ProcessMemory.h"
#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {
namespace {

void BM_IdleNodes(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  DoorDirectory directory;
  const KernelMemory before = KernelMemoryNow();
  DoorNodes nodes(directory, ConsoleKind::kHeadless);
  if (!nodes.AddAtMenus(count)) {
    state.SkipWithError("a node did not reach its menu");
    return;
  }
  const KernelMemory after = KernelMemoryNow();
  for (auto _ : state) {
    const Cost doors = Watch(nodes.Node(0), kWatch, [&] { return nodes.Use(); });
    if (!nodes.AllRunning()) {
      state.SkipWithError("a node ended");
      return;
    }
    long pss = 0;
    for (size_t i = 0; i < count; ++i) pss += ProportionalKilobytes(nodes.Node(i).DoorPid());
    const auto perNode = [&](long kilobytes) { return static_cast<double>(kilobytes) / static_cast<double>(count); };
    state.SetIterationTime(std::chrono::duration<double>(kWatch).count());
    state.counters["doors_wakes_per_s"] = doors.wakesPerSecond;
    state.counters["doors_cpu_percent_of_core"] = doors.percentOfCore;
    state.counters["pss_kb_per_node"] = perNode(pss);
    state.counters["page_tables_kb_per_node"] = perNode(after.pageTables - before.pageTables);
    state.counters["kernel_stacks_kb_per_node"] = perNode(after.stacks - before.stacks);
    state.counters["slab_kb_per_node"] = perNode(after.slab - before.slab);
  }
}

const bool kIdleNodesRegistered = [] {
  auto* bench = benchmark::RegisterBenchmark("BM_IdleNodes", BM_IdleNodes)->Arg(256);
  const char* more = std::getenv("VORN_BENCH_NODES");
  if (more != nullptr && std::strcmp(more, "1024") == 0) bench->Arg(1024);
  bench->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
  return true;
}();

}  // namespace
}  // namespace vorn::e2e
