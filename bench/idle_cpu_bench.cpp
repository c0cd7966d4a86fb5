// The CPU a door takes while it waits for a key: the idle loop of a key wait
// (key and line polls, then GiveUpTimeSlice) against the same polls spinning,
// each run for the same wall time. cpu_share is CPU time over wall time; a
// waiting door should stay near 0.01 or below while the spin sits near 1.
// answer_ms is how long a key sent by the caller takes to be seen.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

#include "platform/posix/PosixMachine.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kWaitMicros = 2'000'000;

int64_t ThreadCpuMicros() {
  timespec cpu{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  return static_cast<int64_t>(cpu.tv_sec) * 1'000'000 + cpu.tv_nsec / 1000;
}

// A machine with a caller on a socket, as a BBS hands one over.
struct WaitingDoor {
  WaitingDoor() {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    PosixSettings settings;
    settings.lines[1] = {LineKind::kDescriptor, ends[1], {}};
    settings.console = "none";
    machine.emplace(settings);
    int16_t irq = 0;
    machine->SerialOpen(1, irq, 0, 0, 0, 2, 1);
  }
  ~WaitingDoor() {
    machine.reset();
    ::close(ends[0]);
    ::close(ends[1]);
  }
  bool KeyWaiting() { return machine->LocalKeyWaiting() != 0 || machine->SerialCharsWaiting() != 0; }

  int ends[2] = {-1, -1};
  std::optional<PosixMachine> machine;
};

void ReportShare(benchmark::State& state, int64_t cpu, int64_t wall) {
  state.counters["cpu_share"] = static_cast<double>(cpu) / static_cast<double>(wall);
}

void BM_KeyWaitGivingUpTheCpu(benchmark::State& state) {
  WaitingDoor door;
  for (auto _ : state) {
    const int64_t cpuStart = ThreadCpuMicros(), wallStart = MonotonicMicros();
    while (MonotonicMicros() - wallStart < kWaitMicros) {
      if (!door.KeyWaiting()) door.machine->GiveUpTimeSlice();
    }
    ReportShare(state, ThreadCpuMicros() - cpuStart, MonotonicMicros() - wallStart);
  }
}
BENCHMARK(BM_KeyWaitGivingUpTheCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyWaitSpinning(benchmark::State& state) {
  WaitingDoor door;
  for (auto _ : state) {
    const int64_t cpuStart = ThreadCpuMicros(), wallStart = MonotonicMicros();
    while (MonotonicMicros() - wallStart < kWaitMicros) benchmark::DoNotOptimize(door.KeyWaiting());
    ReportShare(state, ThreadCpuMicros() - cpuStart, MonotonicMicros() - wallStart);
  }
}
BENCHMARK(BM_KeyWaitSpinning)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A caller's key while the door idles: seen within the same wake-up, not at the next tick.
void BM_KeyAnswerWhileIdle(benchmark::State& state) {
  WaitingDoor door;
  int64_t total = 0, keys = 0;
  for (auto _ : state) {
    int64_t sentAt = 0;
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(17));
      sentAt = MonotonicMicros();
      [[maybe_unused]] auto n = ::send(door.ends[0], "k", 1, 0);
    });
    while (!door.KeyWaiting()) door.machine->GiveUpTimeSlice();
    const int64_t seenAt = MonotonicMicros();
    caller.join();
    door.machine->SerialReadChar();
    total += seenAt - sentAt;
    ++keys;
  }
  state.counters["answer_ms"] = static_cast<double>(total) / static_cast<double>(keys) / 1000.0;
}
BENCHMARK(BM_KeyAnswerWhileIdle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vorn

BENCHMARK_MAIN();
