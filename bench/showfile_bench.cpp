// A 256 KB screen file shown by the real door (its information screen,
// through ShowFile) to a caller on a PTY, against the floor: the same bytes
// written to a PTY in 64 KB writes by a program that does nothing else (the
// bulk-write floor), and beside it the same bytes written 12 at a time, as
// the door's blocks would go without gathering. All three in each of 20
// iterations; the ratio of the totals to the bulk floor's is the figure
// (goal: within 1.5 times), and the door's own CPU time is given beside it.
// On the lines of BenchLines.h: with and without the console, listening for
// an attached console and with one attached, and plain, telnet, UTF-8 (with
// the VT terminal layer) and the VT terminal layer alone on standard input
// and output (the floor writes the bytes the caller gets); and on a Unix
// socket and a TCP connection as standard input and output, the floor on
// the same kind of line.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bench/BenchLines.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr size_t kScreenFileSize = 256 * 1024;
constexpr size_t kBulkBlock = 64 * 1024;
constexpr size_t kDoorBlock = 12;
constexpr Milliseconds kLongWait{120000};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The bytes `block` at a time from a thread of its own to a line of the
// door's kind (a PTY made raw; a TCP connection that sends without Nagle's
// delay, as the door's does), drained as the door's caller drains.
double FloorSeconds(LineDevice device, const std::string& bytes, size_t block) {
  CallerLine line(device);
  line.KeepBytesOnly();
  if (line.IsTerminal()) {
    termios raw = line.SlaveTermios();
    cfmakeraw(&raw);
    tcsetattr(line.SlaveFd(), TCSANOW, &raw);
  }
  if (device == LineDevice::kTcp) {
    const int on = 1;
    ::setsockopt(line.SlaveFd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  const auto start = Clock::now();
  std::thread writer([&] {
    for (size_t at = 0; at < bytes.size(); at += block) {
      const size_t n = std::min(block, bytes.size() - at);
      if (::write(line.SlaveFd(), bytes.data() + at, n) != static_cast<ssize_t>(n)) return;
    }
  });
  line.WaitForBytesSince(0, ScreenFileEnd(bytes), kLongWait);
  const double seconds = Seconds(Clock::now() - start);
  writer.join();
  return seconds;
}

void BM_ShowFileAgainstFloor(benchmark::State& state) {
  DoorDirectory directory;
  const std::string art = BlockArt(kScreenFileSize);
  directory.Write("INFO1.ans", art);
  const DoorOptions options = BenchDoor(state, directory);
  DoorSession door(directory, options);
  door.Line().KeepBytesOnly();
  std::unique_ptr<AttachedSysop> sysop;
  if (!door.ReachMenu() || !AttachIfAsked(static_cast<int>(state.range(0)), directory, options, door, sysop)) {
    state.SkipWithError("the door did not reach its menu");
    return;
  }
  double floorTotal = 0;
  double blocksTotal = 0;
  double doorTotal = 0;
  int64_t doorCpuNanoseconds = 0;
  for (auto _ : state) {
    floorTotal += FloorSeconds(options.device, door.OnTheWire(art), kBulkBlock);
    blocksTotal += FloorSeconds(options.device, door.OnTheWire(art), kDoorBlock);
    const size_t mark = door.Received();
    const ProcessUse before = UseOf(door.DoorPid());
    const auto start = Clock::now();
    door.ChooseMenuItem(3);
    if (!door.Line().WaitForBytesSince(mark, door.OnTheWire(ScreenFileEnd(art)), kLongWait)) {
      state.SkipWithError("the screen file did not arrive");
      return;
    }
    const double seconds = Seconds(Clock::now() - start);
    doorCpuNanoseconds += (UseOf(door.DoorPid()) - before).cpuNanoseconds;
    doorTotal += seconds;
    state.SetIterationTime(seconds);
    const size_t shown = door.Received();
    door.CallerTypes("x");
    if (!door.MenuShownSince(shown)) {
      state.SkipWithError("the menu did not come back");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floorTotal / n * 1000;
  state.counters["blocks12_ms"] = blocksTotal / n * 1000;
  state.counters["door_ms"] = doorTotal / n * 1000;
  state.counters["door_cpu_ms"] = static_cast<double>(doorCpuNanoseconds) / 1e6 / n;
  state.counters["door_per_floor"] = doorTotal / floorTotal;
  state.counters["door_per_blocks12"] = doorTotal / blocksTotal;
}

BENCHMARK(BM_ShowFileAgainstFloor)->Apply(BenchLines)->Apply(SocketLines)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn::e2e
