#include "tests/sim/PosixSysopWorld.h"

#include <algorithm>

#include "app/DoorSocket.h"
#include "platform/ScanCodes.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixMachine.h"

namespace vorn::sim {
namespace {

const char* const kNodeSocket = "/run/vorn/node1";
constexpr uid_t kSysop = 1000;
// The door's cells unchanged this long, and the watcher welcomed or reading
// again this long: it has them. The longest the door goes without drawing
// its views is its look at the caller's terminal as the call starts, up
// to two probes of a second each.
constexpr int64_t kSettledMicros = 2'500'000;
// What a watcher that stalled may find waiting when it reads again: a
// frame or two, the shell's output the door holds for it, and what the
// kernel's socket buffers held; far less than the door's cap on a queue.
constexpr size_t kMostBacklog = 4 * kOutputBacklog;
constexpr int64_t kLongestStall = 30'000'000;
constexpr int64_t kRetypeExitMicros = 5'000'000;
constexpr int kExitTries = 24;
constexpr int64_t kHotKeysWithin = 5'000'000;
// The sysop's hot keys as a caller's terminal sends them for Alt: ESC and
// the key (the Meta form, a byte with the high bit set, is a CP437 letter
// a caller may type into a field, as the generator's own bytes do).
const char* const kCallersHotKeys[] = {"\x1bj", "\x1b" "c", "\x1bh", "\x1br", "\x1b=", "\x1b-"};
const char* const kCallersTerminalNames[] = {"/dev/tty", "/dev/pts/0", "/proc/self/fd/0"};

const char* const kChatEntered = "Sysop Chat Mode Entered";
const char* const kShellNotice = "The Sysop has shelled to DOS";

std::string WhereTheyDiffer(const std::array<uint8_t, kVideoBytes>& picture,
                            const std::array<uint8_t, kVideoBytes>& cells) {
  const auto at = std::mismatch(picture.begin(), picture.end(), cells.begin()).first - picture.begin();
  return "a watcher's picture differs from the door's settled cells at row " + std::to_string(at / 160 + 1) +
         ", column " + std::to_string(at % 160 / 2 + 1);
}

}  // namespace

PosixSysopWorld::PosixSysopWorld(SimKernel& kernel, uint64_t worldSeed, Invariants& invariants)
    : kernel_(kernel), random_(worldSeed ^ 0x5eed'5150'0000'0001ULL), check_(invariants) {
  kernel_.World().EveryBlock([this] { return AtBlock(); });
}

// Mostly the node's socket as the only console; on a PTY host now and then
// the caller's own terminal named beside it, which the door must not take.
void PosixSysopWorld::Configure(PosixSettings& settings, SimCaller& caller, bool callerOnPty) {
  caller_ = &caller;
  listening_ = random_() % 4 != 0;
  if (!listening_) return;
  kernel_.Files().MakeFolder("/run/vorn", 0700, kSysop);
  settings.listenPath = kNodeSocket;
  if (callerOnPty && random_() % 3 == 0) {
    settings.console = kCallersTerminalNames[random_() % std::size(kCallersTerminalNames)];
  }
}

PosixSysopWorld::Watching PosixSysopWorld::Watch(PosixMachine& machine) {
  door_ = &machine;
  lastCells_ = machine.Video().bytes;
  cellsSince_ = kernel_.World().Now();
  return Watching(*this);
}

void PosixSysopWorld::Schedule(int64_t at, const CallEvent& event) {
  switch (event.kind) {
    case EventKind::kWatcherJoins: kernel_.World().At(at, [this] { Join(); }); break;
    case EventKind::kWatchersLeave: kernel_.World().At(at, [this] { AllLeave(); }); break;
    case EventKind::kWatcherKey:
      kernel_.World().At(at, [this, key = attach::KeyMessage{static_cast<int16_t>(event.value), event.alt}] {
        Press(key);
      });
      if (event.alt && event.value == -scan::kAltJ) AskWho(at + kDoorAnswerMicros / 2);  // while the shell runs
      break;
    case EventKind::kShellEnds:
      kernel_.World().At(at, [this, at] {
        for (Watcher& watcher : watchers_) watcher.client->SendShellInputAt(at, "exit\r");
        if (shell_ && !shell_->Exited() && !watchers_.empty()) leftShellAt_ = at;
      });
      break;
    default: break;  // the local console's keys: the world's consoles are attached ones
  }
}

void PosixSysopWorld::ScheduleAround(int64_t from, int64_t until) {
  if (!listening_) return;
  LeaveShell(until, kExitTries);
  if (random_() % 2 == 0) kernel_.World().At(from + 1'000, [this] { Join(); });
  for (uint64_t ask = random_() % 4; ask > 0; --ask) AskWho(Between(from, until));
  if (random_() % 2 == 0) {
    const int64_t stall = Between(from, until);
    kernel_.World().At(stall, [this] { StallOne(); });
    kernel_.World().At(stall + Between(0, kLongestStall), [this] { ResumeAll(); });
  }
  // After the timeline's own keys, which they would otherwise add to a field.
  for (uint64_t key = random_() % 3; key > 0; --key) {
    caller_->SendAt(Between(until, until + kHotKeysWithin), kCallersHotKeys[random_() % std::size(kCallersHotKeys)]);
  }
}

// A shell or a chat only when a watcher's key asked for it.
void PosixSysopWorld::CheckAtEnd(const std::string& callerSaw) {
  check_.Check(Invariant::kSysopPowers, !shell_ || shellAsked_, "the shell ran with no watcher's Alt-J");
  check_.Check(Invariant::kSysopPowers, shellAsked_ || callerSaw.find(kShellNotice) == std::string::npos,
               "the shell's notice with no watcher's Alt-J");
  check_.Check(Invariant::kSysopPowers, chatAsked_ || callerSaw.find(kChatEntered) == std::string::npos,
               "a chat began with no watcher's Alt-C");
}

ChildProgram PosixSysopWorld::Shell() {
  ChildProgram shell = PromptingShell();
  shell.start = [this, start = shell.start](SimChild& child) {
    shell_.emplace(child);
    start(child);
  };
  return shell;
}

// Once the timeline has run the sysop leaves a shell that runs, or one a
// late Alt-J starts, typing "exit" every few seconds for a while.
void PosixSysopWorld::LeaveShell(int64_t at, int tries) {
  if (tries == 0) return;
  kernel_.World().At(at, [this, at, tries] {
    if (shell_ && !shell_->Exited()) {
      for (Watcher& watcher : watchers_) watcher.client->SendShellInputAt(at, "exit\r");
      if (!watchers_.empty()) leftShellAt_ = at;
    }
    LeaveShell(at + kRetypeExitMicros, tries - 1);
  });
}

void PosixSysopWorld::Join() {
  if (!listening_) return;
  std::unique_ptr<SimWatcher> client = SimWatcher::Connect(kernel_, kNodeSocket, {nextPid_++, kSysop, kSysop});
  if (client) watchers_.push_back({std::move(client), false, kernel_.World().Now()});
}

void PosixSysopWorld::AllLeave() { watchers_.clear(); }

// The first watcher that still reads presses it.
void PosixSysopWorld::Press(attach::KeyMessage key) {
  const auto presser = std::find_if(watchers_.begin(), watchers_.end(), [](const Watcher& w) { return !w.stalled; });
  if (presser == watchers_.end()) return;
  presser->client->SendKeyAt(kernel_.World().Now(), key);
  pressedKeys_ = true;
  shellAsked_ = shellAsked_ || (key.alt && key.value == -scan::kAltJ);
  chatAsked_ = chatAsked_ || (key.alt && key.value == -scan::kAltC);
}

// `vornsign --who` gives up after kDoorAnswerMicros; a door that still
// listens then has left it unanswered.
void PosixSysopWorld::AskWho(int64_t at) {
  if (!listening_) return;
  kernel_.World().At(at, [this] {
    std::unique_ptr<SimWatcher> asker =
        SimWatcher::Connect(kernel_, kNodeSocket, {nextPid_++, kSysop, kSysop}, attach::Type::kWho);
    if (!asker) return;  // not listening yet, or no more
    SimWatcher* waiting = asker.get();
    askers_.push_back(std::move(asker));
    kernel_.World().After(kDoorAnswerMicros, [this, waiting] {
      const bool answered = waiting->Follow() && waiting->Listing().has_value();
      const bool stillListening = answered || ConnectClient(kernel_, kNodeSocket, {nextPid_++, kSysop, kSysop});
      check_.Check(Invariant::kSysopSide, answered || !stillListening,
                   std::string("a who request unanswered after 1 s") + (shellAsked_ ? " (a shell was asked for)" : ""));
    });
  });
}

void PosixSysopWorld::StallOne() {
  if (watchers_.empty()) return;
  Watcher& watcher = watchers_[random_() % watchers_.size()];
  watcher.client->End().StopReading();
  watcher.stalled = true;
}

void PosixSysopWorld::ResumeAll() {
  for (Watcher& watcher : watchers_) {
    if (!watcher.stalled) continue;
    watcher.client->End().ResumeReading();
    watcher.stalled = false;
    watcher.readingSince = kernel_.World().Now();
    watcher.resumed = true;
    watcher.takenSinceResumed = 0;
  }
}

// At every blocking point: the watchers that read take their frames and,
// once the door's cells have settled, show them.
bool PosixSysopWorld::AtBlock() {
  if (door_ == nullptr) return false;
  const std::array<uint8_t, kVideoBytes>& cells = door_->Video().bytes;
  if (cells != lastCells_) {
    lastCells_ = cells;
    cellsSince_ = kernel_.World().Now();
  }
  for (Watcher& watcher : watchers_) {
    if (watcher.stalled) continue;
    const size_t before = watcher.client->End().Received().size();
    check_.Check(Invariant::kSysopSide, watcher.client->Follow(), "a watcher's frames broke the protocol");
    CheckBacklog(watcher, watcher.client->End().Received().size() - before);
    CheckPicture(watcher, cells);
  }
  return false;
}

void PosixSysopWorld::CheckPicture(Watcher& watcher, const std::array<uint8_t, kVideoBytes>& cells) {
  const int64_t now = kernel_.World().Now();
  if (watcher.client->Welcomed() && !watcher.welcomed) {
    watcher.welcomed = true;
    watcher.readingSince = now;
  }
  const bool caughtUp = now - watcher.readingSince >= kSettledMicros && now - cellsSince_ >= kSettledMicros;
  if (!watcher.welcomed || !caughtUp) return;
  const auto& picture = watcher.client->Picture().video.bytes;
  const bool same = picture == cells;
  check_.Check(Invariant::kSysopSide, same, same ? std::string() : WhereTheyDiffer(picture, cells));
}

// What waited for a watcher that stalled comes once it reads again.
void PosixSysopWorld::CheckBacklog(Watcher& watcher, size_t taken) {
  if (!watcher.resumed || kernel_.World().Now() - watcher.readingSince >= kSettledMicros) return;
  watcher.takenSinceResumed += taken;
  check_.Check(Invariant::kSysopSide, watcher.takenSinceResumed <= kMostBacklog,
               std::to_string(watcher.takenSinceResumed) + " bytes waited for a watcher that stalled");
}

int64_t PosixSysopWorld::Between(int64_t from, int64_t until) {
  return from + static_cast<int64_t>(random_() % static_cast<uint64_t>(std::max<int64_t>(until - from, 0) + 1));
}

}  // namespace vorn::sim
