#include "app/AttachClient.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "app/DoorClient.h"
#include "platform/posix/console/ConsoleTerminal.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

// How a session ended, said once the terminal is back as it was found.
struct Ending {
  int status = 0;
  std::string line;  // UTF-8
  bool toStandardError = false;
};

class AttachedConsole {
 public:
  AttachedConsole(Kernel& kernel, DoorClient door) : kernel_(kernel), door_(std::move(door)), terminal_(kernel) {}

  Ending Run();

 private:
  bool SayHello();
  void Take(const attach::ClientEvent& event);
  void TakeAll();
  void ReadTerminal();
  void SendKeys();
  void SendWindowSize();
  int WaitMillis() const;
  const attach::ScreenModel& Model() const { return door_.Session().Screen(); }
  void Finish(int status, std::string line, bool toStandardError = false) {
    if (!ending_) ending_ = Ending{status, std::move(line), toStandardError};
  }

  Kernel& kernel_;
  DoorClient door_;
  std::vector<attach::ClientEvent> events_;  // what the door's bytes made, not taken yet
  ConsoleTerminal terminal_;
  LocalKeyParser keys_;
  std::optional<winsize> sentSize_;
  std::optional<Ending> ending_;
};

// The hello passes the door this terminal, set up for the call, for the door
// to draw on: the picture reaches the sysop with no process between. A door
// that may not have it, or does not take it, sends the picture in frames.
bool AttachedConsole::SayHello() {
  if (!door_.MayHave(terminal_.Descriptor())) return door_.Watch();
  terminal_.DrainWithin(kLastOutputMicros);
  return door_.WatchPassing(terminal_.Descriptor(), ColoursOf(terminal_.Depth()));
}

Ending AttachedConsole::Run() {
  if (!terminal_.Open("")) return {1, "vornsign: --attach needs a terminal on standard input", true};
  if (!SayHello()) {
    terminal_.Restore();
    return {1, std::string("vornsign: ") + attach::kClosed, true};
  }
  while (!ending_) {
    if (EndRequested() || TakeHangUp()) Finish(0, "vornsign: detached; the call goes on");
    // The door's bytes are read only while the terminal has taken what came
    // before: a slow terminal holds the door's shell back, not this client's memory.
    const bool terminalTakesMore = terminal_.UnwrittenSize() < kOutputBacklog;
    const short input = terminalTakesMore ? POLLIN : 0;
    pollfd waits[2] = {
        {door_.Descriptor(), static_cast<short>(door_.PollEvents() & (input | POLLOUT)), 0},
        {terminal_.Descriptor(), static_cast<short>(POLLIN | (terminal_.HasUnwrittenOutput() ? POLLOUT : 0)), 0}};
    if (!ending_) {
      const bool ready = kernel_.Poll(waits, 2, WaitMillis()) > 0;
      door_.Step(ready ? waits[0].revents : 0, events_);
      TakeAll();
      if (ready && waits[1].revents != 0) ReadTerminal();
    }
    keys_.ResolveTimeouts(MonotonicMicros(kernel_));
    SendKeys();
    // The picture first: the window's size matters to the door's shell alone.
    if (door_.Session().InShell()) {
      terminal_.WriteQueued();
    } else if (door_.Session().Pictured()) {
      terminal_.Render(Model().video, Model().cursorRow, Model().cursorColumn);
    }
    SendWindowSize();
    if (!terminal_.Active()) Finish(0, "");  // our own terminal hung up
  }
  // The last keys (typed before the detach key) have gone; the terminal is
  // taken back once the door has let it go: nothing it draws lands on it after.
  door_.Leave();
  terminal_.Restore();
  return *ending_;
}

// Until a lone Escape counts as a key, or the door's welcome is due; -1 when neither waits.
int AttachedConsole::WaitMillis() const {
  std::optional<int64_t> until = keys_.Deadline();
  if (const auto due = door_.AnswerDue()) until = std::min(until.value_or(*due), *due);
  if (!until) return -1;
  return static_cast<int>(std::max<int64_t>(*until - MonotonicMicros(kernel_), 0) / 1000) + 1;
}

void AttachedConsole::TakeAll() {
  for (const attach::ClientEvent& event : events_) Take(event);
  events_.clear();
}

void AttachedConsole::Take(const attach::ClientEvent& event) {
  using Kind = attach::ClientEvent::Kind;
  switch (event.kind) {
    case Kind::kShellStart:  // the picture with the banner first, then the shell writes over it
      if (door_.Session().Pictured()) {  // else the door has drawn it, and writes the shell's output itself
        terminal_.RenderCompletely(Model().video, Model().cursorRow, Model().cursorColumn);
        terminal_.Write(kPlainColours);
      }
      return;
    case Kind::kShellOutput:
      terminal_.Write(event.bytes);
      return;
    case Kind::kShellEnd:
      terminal_.RedrawAll();
      return;
    case Kind::kCallEnded: {  // the door has let go of the terminal first
      if (door_.Session().Pictured()) terminal_.Render(Model().video, Model().cursorRow, Model().cursorColumn);
      const std::string how = ShownWhole(event.bytes);
      Finish(0, how.empty() ? "vornsign: the call ended" : "vornsign: the call ended: " + how);
      return;
    }
    case Kind::kFailed:
      Finish(1, "vornsign: " + event.why, true);
      return;
    default:
      return;  // the picture is drawn once the door's bytes are all taken
  }
}

void AttachedConsole::ReadTerminal() {
  Text bytes;
  terminal_.ReadBytes(bytes);
  const size_t detach = bytes.find(kDetachKey);
  if (door_.Session().InShell()) {
    door_.QueueShellInput(TextView(bytes).substr(0, detach));
    door_.Send(events_);
    TakeAll();
  } else {
    keys_.Feed(TextView(bytes).substr(0, detach), MonotonicMicros(kernel_));
  }
  if (detach != Text::npos) {
    keys_.ResolveTimeouts(MonotonicMicros(kernel_) + kLoneEscapeMicros);  // an Escape typed before it still counts
    SendKeys();
    Finish(0, "vornsign: detached; the call goes on");
  }
}

void AttachedConsole::SendKeys() {
  while (keys_.HasKey()) {
    const PcKey key = keys_.TakeKey();
    door_.QueueKey({key.value, key.alt});
  }
  door_.Send(events_);
  TakeAll();
}

// The shell's window is this terminal's; the door hears of every change.
void AttachedConsole::SendWindowSize() {
  const auto size = terminal_.WindowSize();
  if (!size || (sentSize_ && sentSize_->ws_row == size->ws_row && sentSize_->ws_col == size->ws_col)) return;
  sentSize_ = size;
  door_.QueueWindowSize({size->ws_row, size->ws_col});
  door_.Send(events_);
  TakeAll();
}

}  // namespace

int RunAttachClient(Kernel& kernel, const std::string& socketPath) {
  InstallSignalHandlers(kernel);
  DoorRefusal refusal;
  std::optional<DoorClient> door = DoorClient::Connect(kernel, socketPath, refusal);
  if (!door) {
    const Text line = ShownWhole("cannot attach to " + socketPath + ": " + refusal.why);
    std::fprintf(stderr, "vornsign: %s\n", line.c_str());
    return 1;
  }
  const Ending ending = AttachedConsole(kernel, std::move(*door)).Run();
  if (!ending.line.empty()) std::fprintf(ending.toStandardError ? stderr : stdout, "%s\n", ending.line.c_str());
  return ending.status;
}

}  // namespace vorn
