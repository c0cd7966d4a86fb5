// Keystroke to its echo over the PTY while the real door waits in its
// registration form: a letter and a backspace in turn, so the field never
// fills and every key is echoed. Reports the median and the 99th percentile,
// beside the floor: cat echoing the same keystrokes on a raw PTY.
// BM_KeystrokeToEcho runs on the lines of BenchLines.h: with and without the
// console, listening for an attached console and with one attached, and
// plain, telnet and UTF-8 on standard input and output.
// BM_KeystrokeToEchoBesideIdleNodes: one node of 64, every console in one
// tmux server, measured alone, while the other 63 wait at their menus (it
// waits at its menu while they start), and alone again; the ratio of the
// 99th percentiles. BM_KeystrokeToEchoBesideBusyNodes: the same, the 63
// showing the 256 KB information screen over and over to callers who read
// it, on a thread of their own. BM_KeyToSysopScreen: a caller's keystroke
// until the sysop's terminal is sent its echo, on the local console in tmux
// and on an attached console (`vornsign --attach` in tmux), the two doors
// side by side taking keystrokes in turn, in three rounds of fresh doors;
// the sysop's terminal is read as tmux passes its output on (pipe-pane), the
// same way for both.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "bench/BenchLines.h"
#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kKeystrokes = 1000;
// Beside the neighbours each part takes more, so that its 99th percentile
// stands on 30 samples rather than on the machine's few worst moments.
constexpr int kKeystrokesEachPart = 3000;

// Three Enters save the form and bring the menu back, where no inactivity
// limit runs out while the neighbours start.
bool LeaveForm(DoorSession& door) {
  const size_t mark = door.Received();
  door.CallerTypes("\r\r\r");
  return door.MenuShownSince(mark);
}

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  return values[static_cast<size_t>(fraction * static_cast<double>(values.size() - 1))];
}

// Microseconds from each keystroke to its echo; none when an echo never came.
std::optional<std::vector<double>> EchoTimes(CallerLine& line, int keystrokes) {
  std::vector<double> microseconds;
  for (int i = 0; i < keystrokes; ++i) {
    const std::string key = i % 2 == 0 ? "q" : "\b";
    const size_t mark = line.Received().size();
    const auto start = Clock::now();
    line.Send(key);
    if (!line.WaitForBytesSince(mark, key, Milliseconds(5000))) return std::nullopt;
    microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    line.Quiet(Milliseconds(2), Milliseconds(100));  // the rest of the echo ("\b \b")
  }
  return microseconds;
}
std::optional<std::vector<double>> EchoTimes(DoorSession& door, int keystrokes) {
  return EchoTimes(door.Line(), keystrokes);
}

// The floor: the same keystrokes echoed by cat on a raw PTY, a program that
// does nothing else, measured the same way.
std::optional<std::vector<double>> FloorEchoTimes(int keystrokes) {
  CallerLine line;
  line.KeepBytesOnly();
  termios raw = line.SlaveTermios();
  cfmakeraw(&raw);
  ::tcsetattr(line.SlaveFd(), TCSANOW, &raw);
  ChildProcess cat({{"/bin/cat"}, {}, {}, line.SlaveFd(), line.SlaveFd(), -1, false});
  return EchoTimes(line, keystrokes);
}

void BM_KeystrokeToEcho(benchmark::State& state) {
  DoorDirectory directory;
  const DoorOptions options = BenchDoor(state, directory);
  DoorSession door(directory, options);
  door.Line().KeepBytesOnly();
  std::unique_ptr<AttachedSysop> sysop;
  if (!door.ReachForm() || !AttachIfAsked(static_cast<int>(state.range(0)), directory, options, door, sysop)) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  for (auto _ : state) {
    const auto floor = FloorEchoTimes(kKeystrokes);
    const auto echoes = EchoTimes(door, kKeystrokes);
    if (!floor || !echoes) {
      state.SkipWithError("no echo");
      return;
    }
    state.SetIterationTime(Percentile(*echoes, 0.5) / 1e6);
    state.counters["median_us"] = Percentile(*echoes, 0.5);
    state.counters["p99_us"] = Percentile(*echoes, 0.99);
    state.counters["floor_median_us"] = Percentile(*floor, 0.5);
    state.counters["floor_p99_us"] = Percentile(*floor, 0.99);
    state.counters["median_per_floor"] = Percentile(*echoes, 0.5) / Percentile(*floor, 0.5);
  }
}

BENCHMARK(BM_KeystrokeToEcho)->Apply(BenchLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The two alone runs pooled, the run beside the neighbours, and the ratio of
// the 99th percentiles (the iteration's time is that 99th percentile beside).
void ReportAloneAndBeside(benchmark::State& state, std::vector<double> alone, const std::vector<double>& aloneAgain,
                          const std::vector<double>& beside, const std::string& besideName) {
  alone.insert(alone.end(), aloneAgain.begin(), aloneAgain.end());
  state.SetIterationTime(Percentile(beside, 0.99) / 1e6);
  state.counters["alone_median_us"] = Percentile(alone, 0.5);
  state.counters["alone_p99_us"] = Percentile(alone, 0.99);
  state.counters[besideName + "_median_us"] = Percentile(beside, 0.5);
  state.counters[besideName + "_p99_us"] = Percentile(beside, 0.99);
  state.counters["p99_ratio"] = Percentile(beside, 0.99) / Percentile(alone, 0.99);
}

// Alone, beside the 63, then alone again once they are gone, so that the
// two alone runs bracket the other in time; the alone figures pool both.
void BM_KeystrokeToEchoBesideIdleNodes(benchmark::State& state) {
  DoorDirectory directory;
  DoorNodes nodes(directory, ConsoleKind::kTmux);
  if (!nodes.AddAtMenus(1) || !nodes.Node(0).EnterForm()) {
    state.SkipWithError("the door did not reach its form");
    return;
  }
  DoorSession& measured = nodes.Node(0);
  measured.Line().KeepBytesOnly();
  for (auto _ : state) {
    auto alone = EchoTimes(measured, kKeystrokesEachPart);
    if (!alone || !LeaveForm(measured) || !nodes.AddAtMenus(kBoardNodes - 1) || !measured.EnterForm()) {
      state.SkipWithError("no echo, the form did not end, or a neighbour did not reach its menu");
      return;
    }
    const auto beside = EchoTimes(measured, kKeystrokesEachPart);
    const bool neighboursRan = nodes.AllRunning();
    nodes.KeepFirst(1);
    const auto aloneAgain = EchoTimes(measured, kKeystrokesEachPart);
    if (!beside || !neighboursRan || !aloneAgain) {
      state.SkipWithError("no echo, or a node ended");
      return;
    }
    ReportAloneAndBeside(state, *alone, *aloneAgain, *beside, "beside_63");
  }
}

BENCHMARK(BM_KeystrokeToEchoBesideIdleNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr size_t kScreenFileSize = 256 * 1024;
constexpr int kBusyKeystrokesEachPart = 1000;  // the neighbours' screens cost the run its time

// The neighbours' callers: each node from `first` on shows the information
// screen, its caller reads it whole, goes back to the menu and asks for it
// again, until Stop. Only this thread touches those nodes meanwhile.
class BusyNeighbours {
 public:
  BusyNeighbours(DoorNodes& nodes, size_t first, size_t count, std::string fileEnd)
      : nodes_(nodes), first_(first), count_(count), fileEnd_(std::move(fileEnd)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~BusyNeighbours() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  size_t ScreensShown() const { return shown_; }

 private:
  void Run() {
    std::vector<bool> showing(count_, false);
    for (size_t i = 0; i < count_; ++i) Ask(i, showing);
    while (!stop_) {
      for (size_t i = 0; i < count_; ++i) {
        CallerLine& line = nodes_.Node(first_ + i).Line();
        line.Pump(Milliseconds(0));
        if (showing[i] && line.Received().find(fileEnd_) != std::string::npos) {
          line.ForgetReceived();
          nodes_.Node(first_ + i).CallerTypes("x");
          showing[i] = false;
          ++shown_;
        } else if (!showing[i] && line.Received().find("  QUIT THE VORN SIGN-UP  ") != std::string::npos) {
          Ask(i, showing);
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  void Ask(size_t i, std::vector<bool>& showing) {
    nodes_.Node(first_ + i).Line().ForgetReceived();
    nodes_.Node(first_ + i).ChooseMenuItem(3);
    showing[i] = true;
  }

  DoorNodes& nodes_;
  size_t first_, count_;
  std::string fileEnd_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> shown_{0};
  std::thread thread_;
};

void BM_KeystrokeToEchoBesideBusyNodes(benchmark::State& state) {
  DoorDirectory directory;
  const std::string art = BlockArt(kScreenFileSize);
  directory.Write("INFO1.ans", art);
  DoorNodes nodes(directory, ConsoleKind::kHeadless);
  if (!nodes.AddAtMenus(kBoardNodes) || !nodes.Node(0).EnterForm()) {
    state.SkipWithError("a node did not reach its menu, or the measured one its form");
    return;
  }
  DoorSession& measured = nodes.Node(0);
  measured.Line().KeepBytesOnly();
  for (auto _ : state) {
    auto alone = EchoTimes(measured, kBusyKeystrokesEachPart);
    std::optional<std::vector<double>> beside;
    size_t screens = 0;
    {
      BusyNeighbours neighbours(nodes, 1, kBoardNodes - 1, ScreenFileEnd(art));
      std::this_thread::sleep_for(std::chrono::seconds(1));  // every neighbour under way
      beside = EchoTimes(measured, kBusyKeystrokesEachPart);
      neighbours.Stop();
      screens = neighbours.ScreensShown();
    }
    const bool neighboursRan = nodes.AllRunning();
    nodes.KeepFirst(1);
    const auto aloneAgain = EchoTimes(measured, kBusyKeystrokesEachPart);
    if (!alone || !beside || !neighboursRan || !aloneAgain) {
      state.SkipWithError("no echo, or a node ended");
      return;
    }
    ReportAloneAndBeside(state, *alone, *aloneAgain, *beside, "beside_63_busy");
    state.counters["neighbour_screens_shown"] = static_cast<double>(screens);
  }
}

BENCHMARK(BM_KeystrokeToEchoBesideBusyNodes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

constexpr int kSysopKeystrokes = 300;

off_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// One door waiting in its form on the line `line` (1 the console in tmux,
// 4 an attached console), its sysop's terminal read as tmux passes its
// output on (pipe-pane) into `capture`.
class SysopScreen {
 public:
  explicit SysopScreen(int line)
      : options_(LineDoor(line, 0, directory_)),
        door_(directory_, options_),
        capture_(directory_.NewScratch() + "/sysop-terminal") {
    door_.Line().KeepBytesOnly();
    ready_ = door_.ReachForm() && AttachIfAsked(line, directory_, options_, door_, sysop_);
    if (ready_) (sysop_ ? sysop_->Pane() : door_.Console()).KeepOutputIn(capture_);
  }
  bool Ready() const { return ready_; }

  // Microseconds from a keystroke until the sysop's terminal has been sent
  // more; none when it never was.
  std::optional<double> KeyToScreen(std::string_view key) {
    door_.Line().Quiet(Milliseconds(2), Milliseconds(100));
    const off_t before = FileSize(capture_);
    const auto start = Clock::now();
    door_.CallerTypes(key);
    while (FileSize(capture_) == before) {
      if (Clock::now() - start > Milliseconds(5000)) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    for (off_t size = FileSize(capture_);; size = FileSize(capture_)) {  // the rest of the frame
      std::this_thread::sleep_for(Milliseconds(5));
      if (FileSize(capture_) == size) break;
    }
    return micros;
  }

 private:
  DoorDirectory directory_;
  DoorOptions options_;
  DoorSession door_;
  std::unique_ptr<AttachedSysop> sysop_;
  std::string capture_;
  bool ready_ = false;
};

// Both doors run side by side and take their keystrokes in turn (which goes
// first alternating), so that the machine's drift over the run weighs on
// both alike rather than on whichever was measured later. Where the machine
// places the two doors and their terminals holds for a round, so there are
// kSysopRounds rounds, each with doors and terminals of its own, pooled.
constexpr int kSysopRounds = 3;

// Adds one round's keystrokes: false when a door or a sysop was not ready,
// or a sysop's terminal was never sent an echo.
bool KeyToScreenRound(std::vector<double>& localTimes, std::vector<double>& attachedTimes) {
  SysopScreen local(1);
  SysopScreen attached(kAttachedLine);
  if (!local.Ready() || !attached.Ready()) return false;
  for (int i = 0; i < kSysopKeystrokes; ++i) {
    const std::string key = i % 2 == 0 ? "q" : "\b";
    const bool localFirst = i % 4 < 2;
    const auto first = (localFirst ? local : attached).KeyToScreen(key);
    const auto second = (localFirst ? attached : local).KeyToScreen(key);
    if (!first || !second) return false;
    localTimes.push_back(localFirst ? *first : *second);
    attachedTimes.push_back(localFirst ? *second : *first);
  }
  return true;
}

void BM_KeyToSysopScreen(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<double> localTimes, attachedTimes;
    for (int round = 0; round < kSysopRounds; ++round) {
      if (!KeyToScreenRound(localTimes, attachedTimes)) {
        state.SkipWithError("a door did not reach its form, the sysop did not attach, or a terminal got no echo");
        return;
      }
    }
    state.SetIterationTime(Percentile(attachedTimes, 0.5) / 1e6);
    state.counters["console_median_us"] = Percentile(localTimes, 0.5);
    state.counters["console_p99_us"] = Percentile(localTimes, 0.99);
    state.counters["attached_median_us"] = Percentile(attachedTimes, 0.5);
    state.counters["attached_p99_us"] = Percentile(attachedTimes, 0.99);
    state.counters["attached_per_console"] = Percentile(attachedTimes, 0.5) / Percentile(localTimes, 0.5);
  }
}

BENCHMARK(BM_KeyToSysopScreen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn::e2e
