// The local screen emulator's speed on real ANSI art against libvterm's on
// the same bytes, both in each iteration of one run, so the ratio is the
// figure (goal: at least 3 times libvterm's rate). libvterm runs with its
// screen layer, since our emulator too ends in cells. The art is the
// project's own, so every clone measures the same bytes; a folder of other
// ANSI art named by VORN_BENCH_ART is measured as a second case.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "door/terminal/LocalScreen.h"
#include "tests/art/GeneratedArt.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The .ans files of the folder VORN_BENCH_ART names; none when it is unset.
Text ReadNamedArt() {
  Text bytes;
  const char* folder = std::getenv("VORN_BENCH_ART");
  if (folder == nullptr || !std::filesystem::is_directory(folder)) return bytes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ans") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return bytes;
}

Text GeneratedArtBytes() {
  Text bytes;
  for (const art::ArtPiece& piece : art::GeneratedArt()) bytes += piece.bytes;
  return bytes;
}

void EmulatorAgainstLibvterm(benchmark::State& state, const Text& art) {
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

void BM_EmulatorAgainstLibvterm(benchmark::State& state) {
  static const Text art = GeneratedArtBytes();
  EmulatorAgainstLibvterm(state, art);
}

BENCHMARK(BM_EmulatorAgainstLibvterm)->UseManualTime()->Unit(benchmark::kMicrosecond);

const bool kNamedArtRegistered = [] {
  static const Text named = ReadNamedArt();
  if (named.empty()) return false;
  benchmark::RegisterBenchmark("BM_EmulatorAgainstLibvterm/named",
                               [](benchmark::State& state) { EmulatorAgainstLibvterm(state, named); })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
}  // namespace vorn
