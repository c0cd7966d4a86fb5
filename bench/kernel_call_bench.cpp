// What the kernel interface costs the door: the same system calls made
// straight and through Kernel& on the real kernel, both in each iteration
// of one run, so the ratio is the figure (goal: 1.00, within the noise).
// A byte's round trip on a pipe (write and read), a poll that finds it, and
// the coarse clock the door reads after every block of a screen file (the
// cheapest call it makes, so the one where a call through the interface
// would show first).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

#include "platform/kernel/LinuxKernel.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCallsPerRound = 2'000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The real kernel as the door holds it: a Kernel& whose type the compiler
// may not see through, so every call is the virtual call the door makes.
Kernel& OpaqueKernel() {
  Kernel* kernel = &RealKernel();
  benchmark::DoNotOptimize(kernel);
  return *kernel;
}

struct Pipe {
  Pipe() { benchmark::DoNotOptimize(::pipe2(ends, O_CLOEXEC | O_NONBLOCK)); }
  ~Pipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  int ends[2] = {-1, -1};
};

// Each round times kCallsPerRound calls made straight, then as many through
// the kernel; the ratio of the sums is reported, the direct time as the
// benchmark's own.
template <typename Direct, typename Through>
void Compare(benchmark::State& state, Direct direct, Through through) {
  double directTotal = 0;
  double throughTotal = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) direct();
    const double straight = Seconds(Clock::now() - start);
    start = Clock::now();
    for (int i = 0; i < kCallsPerRound; ++i) through();
    throughTotal += Seconds(Clock::now() - start);
    directTotal += straight;
    state.SetIterationTime(straight);
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRound;
  state.counters["direct_ns"] = directTotal / calls * 1e9;
  state.counters["kernel_ns"] = throughTotal / calls * 1e9;
  state.counters["kernel_per_direct"] = throughTotal / directTotal;
}

void BM_PipeRoundTrip(benchmark::State& state) {
  Pipe pipe;
  Kernel& kernel = OpaqueKernel();
  char byte = 'x';
  Compare(
      state,
      [&] {
        benchmark::DoNotOptimize(::write(pipe.ends[1], &byte, 1));
        benchmark::DoNotOptimize(::read(pipe.ends[0], &byte, 1));
      },
      [&] {
        benchmark::DoNotOptimize(kernel.Write(pipe.ends[1], &byte, 1));
        benchmark::DoNotOptimize(kernel.Read(pipe.ends[0], &byte, 1));
      });
}
BENCHMARK(BM_PipeRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PollOfAReadablePipe(benchmark::State& state) {
  Pipe pipe;
  Kernel& kernel = OpaqueKernel();
  const char byte = 'x';
  benchmark::DoNotOptimize(::write(pipe.ends[1], &byte, 1));
  pollfd watch{pipe.ends[0], POLLIN, 0};
  Compare(
      state, [&] { benchmark::DoNotOptimize(::poll(&watch, 1, 0)); },
      [&] { benchmark::DoNotOptimize(kernel.Poll(&watch, 1, 0)); });
}
BENCHMARK(BM_PollOfAReadablePipe)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CoarseClock(benchmark::State& state) {
  Kernel& kernel = OpaqueKernel();
  timespec now{};
  Compare(
      state, [&] { benchmark::DoNotOptimize(::clock_gettime(CLOCK_MONOTONIC_COARSE, &now)); },
      [&] { benchmark::DoNotOptimize(kernel.ClockGetTime(CLOCK_MONOTONIC_COARSE, &now)); });
}
BENCHMARK(BM_CoarseClock)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
