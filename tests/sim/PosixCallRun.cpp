#include "tests/sim/PosixCallRun.h"

#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "app/SignUpDoor.h"
#include "platform/LineProtocolNames.h"
#include "platform/posix/PosixMachine.h"
#include "platform/sim/kernel/SimParties.h"
#include "tests/sim/PlayerEntries.h"
#include "tests/sim/PosixInvariants.h"
#include "tests/sim/PosixSysopWorld.h"

namespace vorn::sim {
namespace {

constexpr int64_t kMicrosPerTick = 54'925;
constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kBetweenEvents = 30'000;  // a moment between two events of the timeline
constexpr int64_t kCallerStays = 10 * 60 * kMicrosPerSecond;  // after the last event, then the line drops
// After the line dropped the door sees it at its next wait, at most a
// second's pause and a pause before that later.
constexpr int64_t kCarrierBound = 6 * kMicrosPerSecond;
constexpr int kHandedLine = 5;
const char* const kDoorFolder = "/bbs/door";
const char* const kCallLog = "/bbs/door/CALLS.LOG";
const char* const kShell = "/bin/sh";
const char* const kSerialDevice = "/dev/ttyS0";
constexpr uid_t kSysop = 1000;

const char* const kSavedNotice = "Registration Information Saved";

Text ReadSourceFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountOf(TextView text, TextView what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != TextView::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The board as the host leaves it: the door's folder with its screen files
// and PLAYERS.LST, the node's folder with the drop file, all the sysop's.
Text PlaceBoard(SimKernel& kernel, const CallScript& script, TextView players) {
  FileSystem& files = kernel.Files();
  files.MakeFolder(kDoorFolder, 0755, kSysop);
  for (const auto& screen : std::filesystem::directory_iterator(VORN_SOURCE_DIR "/screens")) {
    files.PutFile(std::string(kDoorFolder) + "/" + screen.path().filename().string(), ReadSourceFile(screen.path()),
                  0644, kSysop);
  }
  if (!players.empty()) files.PutFile(std::string(kDoorFolder) + "/PLAYERS.LST", players, 0644, kSysop);
  kernel.SetWorkingFolder(kDoorFolder);
  if (script.dropFileName.empty()) return {};
  files.MakeFolder("/bbs/node1", 0755, kSysop);
  const std::string path = "/bbs/node1/" + script.dropFileName;
  if (script.dropFile) files.PutFile(path, *script.dropFile, 0644, kSysop);
  return path;
}

std::unique_ptr<SimCaller> StartDoor(SimKernel& kernel, PosixHost host) {
  switch (host) {
    case PosixHost::kPty: return host::StartOnPty(kernel);
    case PosixHost::kSocket: return host::StartOnSocket(kernel, kHandedLine);
    case PosixHost::kTcp: return host::StartOnTcp(kernel, kHandedLine);
    case PosixHost::kSerialDevice: return host::StartOnSerialDevice(kernel, kSerialDevice);
    default: return host::StartOnPipes(kernel);
  }
}

// What the sysop set: COM1 is the handed descriptor or standard input and
// output, no console of a terminal (the sysop's world adds the attached
// ones), a call log.
PosixSettings SettingsFor(const CallScript& script, PosixHost host) {
  PosixSettings settings;
  LineSetting line;
  if (host == PosixHost::kSocket || host == PosixHost::kTcp) {
    line.kind = LineKind::kDescriptor;
    line.descriptor = kHandedLine;
  }
  if (host == PosixHost::kSerialDevice) {
    line.kind = LineKind::kDevice;
    line.device = kSerialDevice;
  }
  line.protocol = script.telnet ? std::string(kTelnetProtocol) : std::string(kRawProtocol);
  settings.lines[1] = line;
  settings.charset = script.utf8 ? LineCharset::kUtf8 : LineCharset::kCp437;
  if (script.autoInput) settings.input = LineInput::kAuto;
  settings.terminal = script.vt ? LineTerminal::kVt : LineTerminal::kBbs;
  settings.console = "none";
  settings.callLog = kCallLog;
  settings.shell = kShell;
  return settings;
}

// Writes of every size: cut points drawn from the world's seed.
std::vector<size_t> PieceSizes(std::mt19937_64& random, size_t length) {
  std::vector<size_t> sizes;
  for (size_t left = length; left > 0;) {
    const size_t size = 1 + random() % left;
    sizes.push_back(size);
    left -= size;
  }
  return sizes;
}

class PosixCallRun {
 public:
  PosixCallRun(const CallScript& script, uint64_t worldSeed, TextView players, Invariants& invariants)
      : script_(script), random_(worldSeed), check_(invariants), kernel_(worldSeed, RatesFor(random_)),
        host_(HostOf(worldSeed)), sysop_(kernel_, worldSeed, invariants), playersBefore_(players) {}

  PosixCallResult Run() {
    const Text dropFile = PlaceBoard(kernel_, script_, playersBefore_);
    kernel_.AddProgram(kShell, sysop_.Shell());
    caller_ = StartDoor(kernel_, host_);
    PosixSettings settings = SettingsFor(script_, host_);
    // A local call's terminal is the sysop's own: naming it is no fault.
    sysop_.Configure(settings, *caller_, host_ == PosixHost::kPty && !script_.dropFileName.empty());
    const int64_t leaves = ScheduleTimeline();
    std::optional<int> status;
    try {
      PosixMachine machine(kernel_, settings);
      const PosixSysopWorld::Watching watching = sysop_.Watch(machine);
      status = RunSignUpDoor(machine, dropFile);
    } catch (const SimProgramEnded& end) {
      status = end.status;
    } catch (const SimStuck& stuck) {
      check_.Check(Invariant::kCallEnds, false, std::string("the door could not go on: ") + stuck.what());
    }
    const int64_t ended = kernel_.World().Now();
    if (status) CheckEnd(*status, ended, leaves);
    CheckPlayerFile();
    sysop_.CheckAtEnd(caller_->Received());
    lineChecks_.CheckPurges();
    lineChecks_.CheckPauses(*caller_, !callerStalls_ && !script_.vt && !sysop_.PressedKeys());
    return {coverage_, kernel_.Files().Contents(std::string(kDoorFolder) + "/PLAYERS.LST")};
  }

 private:
  static FaultRates RatesFor(std::mt19937_64& random) {
    return {.shortCount = random() % 2 ? 0.3 : 0.0,
            .spuriousAgain = random() % 2 ? 0.1 : 0.0,
            .shortFileWrite = 0,
            .timerSlack = random() % 4 != 0};
  }

  // The events at their moments; the moment the caller hangs up.
  int64_t ScheduleTimeline() {
    int64_t at = kernel_.World().Now() + script_.startAfter % 100 * kMicrosPerTick;
    std::optional<int64_t> hungUp;
    for (const CallEvent& event : script_.events) {
      at += kBetweenEvents;
      switch (event.kind) {
        case EventKind::kCallerBytes: Send(at + std::max(event.value, 0) * kMicrosPerTick, event); break;
        case EventKind::kCallerPieces: Send(at, event); break;  // its value says where the pieces are cut
        case EventKind::kWait: at += event.value * kMicrosPerTick; break;
        case EventKind::kCarrierLoss:
          if (!hungUp) hungUp = at;
          break;
        case EventKind::kSignal:
          kernel_.RaiseAt(at, kSignals[event.value % 3]);
          // SIGHUP tells the door its line's terminal hung up.
          if (kSignals[event.value % 3] == SIGHUP && !lineLostAt_) lineLostAt_ = at;
          break;
        case EventKind::kPlayersMissing:
          kernel_.World().At(at, [this] { kernel_.Files().Remove(std::string(kDoorFolder) + "/PLAYERS.LST"); });
          entriesMayGo_ = true;
          break;
        case EventKind::kDiskFull:
          kernel_.World().At(at, [this, room = event.value] { kernel_.Files().SetRoom(room); });
          diskFilled_ = true;
          entriesMayGo_ = true;
          break;
        default: sysop_.Schedule(at, event); break;
      }
    }
    sysop_.ScheduleAround(kernel_.World().Now(), at);
    if (random_() % 3 == 0) StopReadingAwhile(at);
    const int64_t leaves = hungUp.value_or(at + kCallerStays);
    caller_->HangUpAt(leaves);
    lineLostAt_ = std::min(lineLostAt_.value_or(leaves), leaves);
    return leaves;
  }

  void Send(int64_t at, const CallEvent& event) {
    Text bytes = event.kind == EventKind::kCallerPieces ? Text() : event.bytes;
    if (event.kind == EventKind::kCallerPieces) {
      for (const std::string& piece : PiecesOf(event)) bytes += piece;
    }
    if (bytes.empty()) return;
    kernel_.World().At(at, [this] { lineChecks_.LookAtNoDelay(*caller_); });
    const std::vector<size_t> sizes = PieceSizes(random_, bytes.size());
    caller_->SendInPieces(at, bytes, sizes, static_cast<int64_t>(random_() % 3000));
  }

  // The caller's program stops taking the door's bytes for a while, never
  // as long as the minute after which the door takes a line that takes
  // nothing for a dead one.
  void StopReadingAwhile(int64_t until) {
    const int64_t from = kernel_.World().Now() + static_cast<int64_t>(random_() % static_cast<uint64_t>(until - kernel_.World().Now() + 1));
    const int64_t resume = from + static_cast<int64_t>(random_() % (50 * kMicrosPerSecond));
    callerStalls_ = true;
    kernel_.World().At(from, [this] { caller_->StopReading(); });
    kernel_.World().At(resume, [this] { caller_->ResumeReading(); });
  }

  // Status 0, soon after the caller left and "No Carrier" never before, and with a drop file an end in
  // the call log (local mode with no console at all ends without one, and
  // a full disk holds the log too).
  void CheckEnd(int status, int64_t ended, int64_t leaves) {
    check_.Check(Invariant::kCallEnds, status == 0, "exit status " + std::to_string(status));
    // A sysop's shell runs on past the hang-up until the sysop leaves it.
    const int64_t lastLeft = std::max(leaves, sysop_.LeftShellAt().value_or(leaves));
    check_.Check(Invariant::kCallEnds, ended <= lastLeft + kCarrierBound,
                 "still running " + std::to_string((ended - lastLeft) / kMicrosPerSecond) +
                     " s after the caller (and the sysop's shell) left");
    const std::string log = kernel_.Files().Contents(kCallLog);
    check_.Check(Invariant::kCallEnds, script_.dropFileName.empty() || diskFilled_ || !log.empty(),
                 "no end in the call log; the caller saw " + Shown(caller_->Received()));
    coverage_.end = EndOf(log);
    // DOOR32.SYS names a descriptor of its own, which may be another than the caller's.
    const bool callersLine = script_.dropFileName != "DOOR32.SYS";
    check_.Check(Invariant::kCallEnds, !callersLine || coverage_.end != CallEnd::kCarrierLoss || ended >= *lineLostAt_,
                 "\"No Carrier\" " + std::to_string((*lineLostAt_ - ended) / kMicrosPerSecond) +
                     " s before the line was lost");
  }

  static CallEnd EndOf(TextView log) {
    const size_t last = log.rfind('\n', log.size() < 2 ? 0 : log.size() - 2);
    const TextView line = last == TextView::npos ? log : log.substr(last + 1);
    if (line.find("ERROR:") != TextView::npos) return CallEnd::kRefusedDropFile;
    if (line.find("Time Limit") != TextView::npos) return CallEnd::kTimeLimit;
    if (line.find("inactivity") != TextView::npos) return CallEnd::kInactivity;
    if (line.find("No Carrier") != TextView::npos) return CallEnd::kCarrierLoss;
    if (line.find("Ended by") != TextView::npos) return CallEnd::kSignal;
    if (line.find("Returning") != TextView::npos) return CallEnd::kQuit;
    return CallEnd::kCount;
  }

  // Only whole entries added after what was there, no cursor key's tail,
  // and at least as many as the caller was told were saved (a notice may be
  // on its way when the line drops), unless the disk filled or the list was
  // removed (at the timeline's moment, which may come after a save).
  void CheckPlayerFile() {
    const Text now = kernel_.Files().Contents(std::string(kDoorFolder) + "/PLAYERS.LST");
    if (now.size() < playersBefore_.size() || now.compare(0, playersBefore_.size(), playersBefore_) != 0) {
      return;  // removed by the timeline: what is there is the door's alone
    }
    const TextView added = TextView(now).substr(playersBefore_.size());
    size_t entries = 0;
    std::string why;
    if (!check_.Check(Invariant::kPlayerFile, IsWholeEntries(added, entries, why), why)) return;
    check_.Check(Invariant::kPlayerFile, BracketTypedAsText(caller_->Sent()) || added.find('[') == TextView::npos,
                 "a cursor key's tail stored: " + Shown(added));
    const size_t saved = CountOf(caller_->Received(), kSavedNotice);
    if (saved > 0) coverage_.Saw(Screen::kSaved);
    check_.Check(Invariant::kSaveNotice, entriesMayGo_ || saved <= entries,
                 std::to_string(entries) + " entries appended, " + std::to_string(saved) + " said saved");
  }

  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

  const CallScript& script_;
  std::mt19937_64 random_;
  Invariants& check_;
  SimKernel kernel_;
  PosixHost host_;
  PosixSysopWorld sysop_;
  Text playersBefore_;
  std::unique_ptr<SimCaller> caller_;
  PosixLineChecks lineChecks_{kernel_, kHandedLine, check_};
  bool callerStalls_ = false;  // the caller stops reading for a while
  CallCoverage coverage_;
  bool diskFilled_ = false;
  bool entriesMayGo_ = false;  // a full disk, or the list removed at a moment of the world's
  std::optional<int64_t> lineLostAt_;  // the caller's hang-up, or a SIGHUP before it
};

}  // namespace

PosixHost HostOf(uint64_t worldSeed) {
  return static_cast<PosixHost>(worldSeed % static_cast<uint64_t>(PosixHost::kCount));
}

PosixCallResult RunPosixCall(const CallScript& script, uint64_t worldSeed, TextView players, Invariants& invariants) {
  return PosixCallRun(script, worldSeed, players, invariants).Run();
}

}  // namespace vorn::sim
