// The lines the door benchmarks run on, from two arguments: the first how the
// caller is reached and how the sysop sees the call (0 a PTY device, no
// console; 1 the same with the console in tmux; 2 the PTY as the door's
// standard input and output; 3 the PTY device with a console socket nobody
// is attached to; 4 the same with one `vornsign --attach` watching; 5 a Unix
// socket as the door's standard input and output, as a host that relays
// the caller's bytes hands it over; 6 a TCP connection over loopback there,
// as systemd's Accept=yes or socat's EXEC with nofork do), the second the
// line's layers (0 none, 1 telnet, 2 UTF-8, which brings the VT
// terminal layer with it, 3 the VT terminal layer alone). Each run is
// labelled so.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "tests/e2e/harness/AttachedSysop.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

inline constexpr int kListeningLine = 3;
inline constexpr int kAttachedLine = 4;
inline constexpr int kUnixSocketLine = 5;
inline constexpr int kTcpLine = 6;

// The door on that line with those layers; on the listening and the
// attached line, with a console socket for sysops to attach to.
inline DoorOptions LineDoor(int line, int layers, const DoorDirectory& directory) {
  static constexpr ConsoleKind kConsoles[] = {ConsoleKind::kHeadless, ConsoleKind::kTmux,  ConsoleKind::kStdio,
                                              ConsoleKind::kHeadless, ConsoleKind::kHeadless, ConsoleKind::kStdio,
                                              ConsoleKind::kStdio};
  DoorOptions options{kConsoles[line], "DOOR.SYS", DoorSys("John Caller", "60")};
  if (line == kUnixSocketLine) options.device = LineDevice::kSocket;
  if (line == kTcpLine) options.device = LineDevice::kTcp;
  options.telnet = layers == 1;
  options.utf8 = layers == 2;
  options.vt = layers == 3;
  if (line >= kListeningLine) options.consoleSocket = directory.NewScratch() + "/node1/console.sock";
  return options;
}

// The door on the benchmark's line and layers, the run labelled with both.
inline DoorOptions BenchDoor(benchmark::State& state, const DoorDirectory& directory) {
  static constexpr const char* kConsoleNames[] = {"device", "device+tmux", "stdio", "device+listening",
                                                  "device+attached", "unix socket", "tcp"};
  static constexpr const char* kLayerNames[] = {"plain", "telnet", "utf8+vt", "vt"};
  state.SetLabel(std::string(kConsoleNames[state.range(0)]) + " " + kLayerNames[state.range(1)]);
  return LineDoor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), directory);
}

// Once the door waits where it is measured: on the attached line, the watcher
// attaches and has the whole screen. False when it never showed.
inline bool AttachIfAsked(int line, const DoorDirectory& directory, const DoorOptions& options, DoorSession& door,
                          std::unique_ptr<AttachedSysop>& sysop) {
  if (line != kAttachedLine) return true;
  sysop = std::make_unique<AttachedSysop>(directory.NewScratch(), options.consoleSocket, door.Line());
  return sysop->RowShows(25, "John Caller");
}

// The runs: the console's and the console socket's cost on a plain line, and
// each layer beside plain stdio.
inline void BenchLines(benchmark::internal::Benchmark* bench) {
  bench->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({2, 1})->Args({2, 2})->Args({2, 3})->Args(
      {kListeningLine, 0})->Args({kAttachedLine, 0});
}

// The socket lines, plain and with telnet on TCP, as socat and systemd serve
// telnet callers.
inline void SocketLines(benchmark::internal::Benchmark* bench) {
  bench->Args({kUnixSocketLine, 0})->Args({kTcpLine, 0})->Args({kTcpLine, 1});
}

}  // namespace vorn::e2e
