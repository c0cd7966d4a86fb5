// The CPU a door takes while it waits for a key: the idle loop of a key wait
// (key and line polls, then an idle) sleeping until a moment a minute ahead,
// against the same loop idling one tick at a time (GiveUpTimeSlice) and
// against the polls spinning, each run for the same wall time. cpu_share is
// CPU time over wall time and wakes_per_s the thread's voluntary sleeps a
// second. answer_ms is how long a key sent by the caller takes to be seen.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/PosixMachine.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kWaitMicros = 2'000'000;
constexpr int32_t kMinuteOfTicks = 1092;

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
  // As a key wait whose next due moment is the minutes field's change.
  void IdleAMinute() { machine->IdleUntil((machine->TickCount() + kMinuteOfTicks) % kTicksPerDay, WakeOn::kInput); }

  int ends[2] = {-1, -1};
  std::optional<PosixMachine> machine;
};

int64_t ThreadSleeps() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// Runs the key wait's idle loop for `micros` and reports its cost.
void MeasureIdleLoop(benchmark::State& state, WaitingDoor& door, int64_t micros, const std::function<void()>& idle) {
  for (auto _ : state) {
    const int64_t cpuStart = ThreadCpuMicros(), sleepsStart = ThreadSleeps(), wallStart = MonotonicMicros(RealKernel());
    while (MonotonicMicros(RealKernel()) - wallStart < micros) {
      if (!door.KeyWaiting()) idle();
    }
    const auto wall = static_cast<double>(MonotonicMicros(RealKernel()) - wallStart);
    state.counters["cpu_share"] = static_cast<double>(ThreadCpuMicros() - cpuStart) / wall;
    state.counters["wakes_per_s"] = static_cast<double>(ThreadSleeps() - sleepsStart) / wall * 1e6;
  }
}

// Over a minute: the one wake-up ends the sleep 0.2 s short of the due
// moment, out of the timer's slack (the loop then idles a fresh minute).
void BM_KeyWaitSleepingUntilDue(benchmark::State& state) {
  WaitingDoor door;
  MeasureIdleLoop(state, door, 60'000'000 - 100'000, [&] { door.IdleAMinute(); });
}
BENCHMARK(BM_KeyWaitSleepingUntilDue)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyWaitGivingUpTheCpu(benchmark::State& state) {
  WaitingDoor door;
  MeasureIdleLoop(state, door, kWaitMicros, [&] { door.machine->GiveUpTimeSlice(); });
}
BENCHMARK(BM_KeyWaitGivingUpTheCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeyWaitSpinning(benchmark::State& state) {
  WaitingDoor door;
  MeasureIdleLoop(state, door, kWaitMicros, [] {});
}
BENCHMARK(BM_KeyWaitSpinning)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A caller's key while the door sleeps a minute ahead: seen within the same
// wake-up, not at the due moment.
void BM_KeyAnswerWhileIdle(benchmark::State& state) {
  WaitingDoor door;
  int64_t total = 0, keys = 0;
  for (auto _ : state) {
    int64_t sentAt = 0;
    std::thread caller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(17));
      sentAt = MonotonicMicros(RealKernel());
      [[maybe_unused]] auto n = ::send(door.ends[0], "k", 1, 0);
    });
    while (!door.KeyWaiting()) door.IdleAMinute();
    const int64_t seenAt = MonotonicMicros(RealKernel());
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
