// The local screen emulator's speed on real ANSI art against libvterm's on
// the same bytes, both in each iteration of one run, so the ratio is the
// figure (goal: at least 3 times libvterm's rate). libvterm runs with its
// screen layer, since our emulator too ends in cells. The art is read where
// it lies beside the source tree; without it the benchmark is skipped.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "door/terminal/LocalScreen.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Text ReadCorpus() {
  const std::filesystem::path corpus = std::filesystem::path(VORN_SOURCE_DIR) / ".." / "shared" / "ansi-corpus";
  Text bytes;
  if (!std::filesystem::is_directory(corpus)) return bytes;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.path().extension() != ".ans") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return bytes;
}

void BM_EmulatorAgainstLibvterm(benchmark::State& state) {
  const Text art = ReadCorpus();
  if (art.empty()) {
    state.SkipWithError("no ANSI corpus beside the source tree");
    return;
  }
  VideoBuffer video;
  LocalScreen screen(video);
  screen.InitEmulator(0, kTextWindowLastRow);
  VTerm* vt = vterm_new(kScreenRows, kScreenColumns);
  vterm_set_utf8(vt, 0);
  VTermScreen* vtScreen = vterm_obtain_screen(vt);
  vterm_screen_reset(vtScreen, 1);

  double oursTotal = 0;
  double vtermTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    screen.EmulateText(art);
    benchmark::DoNotOptimize(video.bytes.data());
    benchmark::ClobberMemory();
    const double ours = Seconds(Clock::now() - start);

    start = Clock::now();
    vterm_input_write(vt, art.data(), art.size());
    benchmark::ClobberMemory();
    vtermTotal += Seconds(Clock::now() - start);

    oursTotal += ours;
    state.SetIterationTime(ours);
  }
  vterm_free(vt);
  const double megabytes = static_cast<double>(art.size()) * static_cast<double>(state.iterations()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(art.size()) * state.iterations());
  state.counters["ours_MB_per_s"] = megabytes / oursTotal;
  state.counters["libvterm_MB_per_s"] = megabytes / vtermTotal;
  state.counters["ours_per_libvterm"] = vtermTotal / oursTotal;
}

BENCHMARK(BM_EmulatorAgainstLibvterm)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
