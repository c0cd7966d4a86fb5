// The sysop's side of a whole call on the real machine over the simulated
// kernel, from the world's seed: the node's console socket
// (VORN_CONSOLE=listen:<socket>) with watchers that attach, stall, leave
// and press the timeline's keys (a watcher's Alt-J runs the sysop's shell
// as the kernel's simulated child), `--who` requests at any moment, the
// shell's included, and a caller who types the sysop's hot keys (ESC j,
// ESC c, ...). On a PTY host the caller's own terminal is at times named
// as the console, which the door must refuse.
//
// What it checks: every who request is answered within the client's
// deadline; every watcher that keeps reading sees the door's cells once
// the screen has settled, however far behind another one is; a stalled
// watcher's backlog stays bounded; and a shell or chat starts only after
// a watcher's key asked for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/VideoBuffer.h"
#include "platform/posix/PosixSettings.h"
#include "platform/sim/kernel/SimWatcher.h"
#include "tests/sim/CallScript.h"
#include "tests/sim/Invariants.h"

namespace vorn {
class PosixMachine;
}

namespace vorn::sim {

class PosixSysopWorld {
 public:
  PosixSysopWorld(SimKernel& kernel, uint64_t worldSeed, Invariants& invariants);

  // The consoles the world chose, into the sysop's settings; `caller` is
  // the caller's end, on a PTY of its own when `callerOnPty`.
  void Configure(PosixSettings& settings, SimCaller& caller, bool callerOnPty);

  // While the returned handle lives, the door's cells are compared with
  // the watchers' pictures at every blocking point.
  class Watching {
   public:
    explicit Watching(PosixSysopWorld& world) : world_(world) {}
    ~Watching() { world_.door_ = nullptr; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;

   private:
    PosixSysopWorld& world_;
  };
  [[nodiscard]] Watching Watch(PosixMachine& machine);

  // A watcher's event of the timeline at `at`: one attaches, all leave,
  // one presses a key, the shell's watcher types "exit".
  void Schedule(int64_t at, const CallEvent& event);
  // The world's own events between `from` and `until`: who requests,
  // watchers that stall and read again, the caller's hot keys.
  void ScheduleAround(int64_t from, int64_t until);

  // The sysop's shell, the kernel's simulated child: it says a prompt and
  // echoes lines until it reads "exit".
  ChildProgram Shell();
  // The last moment the sysop typed "exit" into a running shell: a shell
  // runs on past the caller's hang-up until the sysop leaves it.
  std::optional<int64_t> LeftShellAt() const { return leftShellAt_; }
  // A watcher pressed a key: a local key ends the door's fixed pauses early.
  bool PressedKeys() const { return pressedKeys_; }

  // The checks at the call's end: what began was asked for by a watcher.
  void CheckAtEnd(const std::string& callerSaw);

 private:
  struct Watcher {
    std::unique_ptr<SimWatcher> client;
    bool stalled = false;
    int64_t readingSince = 0;  // it was welcomed, or read again after a stall
    bool welcomed = false;
    bool resumed = false;
    size_t takenSinceResumed = 0;
  };

  void Join();
  void AllLeave();
  void Press(attach::KeyMessage key);
  void AskWho(int64_t at);
  void StallOne();
  void ResumeAll();
  void LeaveShell(int64_t at, int tries);
  bool AtBlock();
  void CheckPicture(Watcher& watcher, const std::array<uint8_t, kVideoBytes>& cells);
  void CheckBacklog(Watcher& watcher, size_t taken);
  int64_t Between(int64_t from, int64_t until);

  SimKernel& kernel_;
  std::mt19937_64 random_;
  Invariants& check_;
  bool listening_ = false;
  SimCaller* caller_ = nullptr;
  PosixMachine* door_ = nullptr;
  std::vector<Watcher> watchers_;
  std::vector<std::unique_ptr<SimWatcher>> askers_;
  std::array<uint8_t, kVideoBytes> lastCells_{};
  int64_t cellsSince_ = 0;  // when the door's cells last changed
  std::optional<SimChild> shell_;
  std::optional<int64_t> leftShellAt_;
  bool pressedKeys_ = false;
  bool shellAsked_ = false;
  bool chatAsked_ = false;
  pid_t nextPid_ = 100;
};

}  // namespace vorn::sim
