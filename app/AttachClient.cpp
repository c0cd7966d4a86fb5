#include "app/AttachClient.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/DoorSocket.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/console/ConsoleTerminal.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/TickClock.h"
#include "platform/posix/attach/PassedTerminal.h"

namespace vorn {
namespace {

constexpr size_t kReadChunk = 8192;

// How a session ended, said once the terminal is back as it was found.
struct Ending {
  int status = 0;
  std::string line;  // UTF-8
  bool toStandardError = false;
};

class AttachedConsole {
 public:
  AttachedConsole(Kernel& kernel, int socket)
      : kernel_(kernel), socket_(socket), toDoor_(kernel, socket, true), terminal_(kernel) {}

  Ending Run();

 private:
  bool SayHello();
  void ReadSocket();
  void LeaveTheDoor();
  void Take(const attach::Frame& frame);
  void ReadTerminal();
  void SendKeys();
  void SendWindowSize();
  int WaitMillis() const;
  void Send(TextView frames);
  void Finish(int status, std::string line, bool toStandardError = false) {
    if (!ending_) ending_ = Ending{status, std::move(line), toStandardError};
  }

  Kernel& kernel_;
  int socket_;
  OutputQueue toDoor_;  // keys and sizes the door has not taken yet
  ConsoleTerminal terminal_;
  LocalKeyParser keys_;
  attach::FrameDecoder frames_;
  attach::ScreenModel model_;
  bool welcomed_ = false;
  int64_t answerBy_ = 0;  // the door's welcome is due by then
  bool connected_ = true;
  bool pictured_ = false;  // the door sends the picture in frames, for this console to draw
  bool inShell_ = false;  // the sysop's shell runs here: bytes pass both ways as they are
  std::optional<winsize> sentSize_;
  std::optional<Ending> ending_;
};

// The hello passes the door this terminal, set up for the call, for the door
// to draw on: the picture reaches the sysop with no process between. A door
// that may not have it, or does not take it, sends the picture in frames.
bool AttachedConsole::SayHello() {
  Text hello;
  if (!DoorMayHave(kernel_, socket_, terminal_.Descriptor())) {
    attach::AppendHello(attach::Type::kHello, hello);
    return toDoor_.Send(hello) != Written::kGone;
  }
  attach::AppendHelloWithTerminal(ColoursOf(terminal_.Depth()), hello);
  terminal_.DrainWithin(kLastOutputMicros);
  return SendWithDescriptor(kernel_, socket_, hello, terminal_.Descriptor());
}

Ending AttachedConsole::Run() {
  if (!terminal_.Open("")) return {1, "vornsign: --attach needs a terminal on standard input", true};
  if (!SayHello()) {
    terminal_.Restore();
    return {1, "vornsign: the door closed the connection", true};
  }
  answerBy_ = MonotonicMicros(kernel_) + kDoorAnswerMicros;
  while (!ending_) {
    if (EndRequested() || TakeHangUp()) Finish(0, "vornsign: detached; the call goes on");
    // The door's bytes are read only while the terminal has taken what came
    // before: a slow terminal holds the door's shell back, not this client's memory.
    const bool terminalTakesMore = terminal_.UnwrittenSize() < kOutputBacklog;
    const short input = terminalTakesMore ? POLLIN : 0;
    pollfd waits[2] = {
        {socket_, static_cast<short>(input | (toDoor_.Empty() ? 0 : POLLOUT)), 0},
        {terminal_.Descriptor(), static_cast<short>(POLLIN | (terminal_.HasUnwrittenOutput() ? POLLOUT : 0)), 0}};
    if (!ending_ && ::poll(waits, 2, WaitMillis()) > 0) {
      if ((waits[0].revents & POLLOUT) != 0) Send({});
      if ((waits[0].revents & ~POLLOUT) != 0) ReadSocket();
      if (waits[1].revents != 0) ReadTerminal();
    }
    if (!welcomed_ && MonotonicMicros(kernel_) >= answerBy_) Finish(1, std::string("vornsign: ") + kNoAnswer, true);
    keys_.ResolveTimeouts(MonotonicMicros(kernel_));
    SendKeys();
    // The picture first: the window's size matters to the door's shell alone.
    if (inShell_) {
      terminal_.WriteQueued();
    } else if (pictured_) {
      terminal_.Render(model_.video, model_.cursorRow, model_.cursorColumn);
    }
    SendWindowSize();
    if (!terminal_.Active()) Finish(0, "");  // our own terminal hung up
  }
  LeaveTheDoor();
  terminal_.Restore();
  return *ending_;
}

// Until a lone Escape counts as a key, or the door's welcome is due; -1 when neither waits.
int AttachedConsole::WaitMillis() const {
  std::optional<int64_t> until = keys_.Deadline();
  if (!welcomed_) until = std::min(until.value_or(answerBy_), answerBy_);
  if (!until) return -1;
  return static_cast<int>(std::max<int64_t>(*until - MonotonicMicros(kernel_), 0) / 1000) + 1;
}

// The last keys (typed before the detach key) go, then the door is told
// this console is leaving, and the terminal is taken back once the door has
// let it go (within a bounded time): nothing the door draws lands on it after.
void AttachedConsole::LeaveTheDoor() {
  if (!connected_) return;
  Text leaving;
  attach::AppendFrame(attach::Type::kLeaving, "", leaving);
  toDoor_.Append(leaving);
  const int64_t deadline = MonotonicMicros(kernel_) + kLastOutputMicros;
  if (toDoor_.DrainWithin(kLastOutputMicros) != Written::kAll) return;
  for (int64_t now = MonotonicMicros(kernel_); now < deadline; now = MonotonicMicros(kernel_)) {
    pollfd closing{socket_, POLLIN, 0};
    if (::poll(&closing, 1, static_cast<int>((deadline - now) / 1000) + 1) <= 0) return;
    char bytes[kReadChunk];
    const ssize_t count = ::recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

void AttachedConsole::ReadSocket() {
  char bytes[kReadChunk];
  const ssize_t count = ::recv(socket_, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  if (count <= 0) {
    connected_ = false;
    Finish(1, welcomed_ ? "vornsign: the door closed the connection" : "vornsign: the door did not let this console in",
           true);
    return;
  }
  frames_.Feed(TextView(bytes, static_cast<size_t>(count)));
  for (auto frame = frames_.Next(); frame && !ending_; frame = frames_.Next()) Take(*frame);
  if (frames_.Broken()) Finish(1, "vornsign: the door sent what this console cannot read", true);
}

void AttachedConsole::Take(const attach::Frame& frame) {
  if (!welcomed_) {
    const auto version = attach::HelloVersion(frame);
    if (frame.type != attach::Type::kWelcome || !version) {
      Finish(1, "vornsign: no door answers on this socket", true);
    } else if (*version != attach::kProtocolVersion) {
      Finish(1,
             "vornsign: the door speaks protocol version " + std::to_string(*version) + ", this console " +
                 std::to_string(attach::kProtocolVersion),
             true);
    }
    welcomed_ = true;
    return;
  }
  switch (frame.type) {
    case attach::Type::kScreen:
    case attach::Type::kCells:
      if (!attach::ApplyScreenUpdate(frame, model_)) Finish(1, "vornsign: the door sent a damaged screen", true);
      pictured_ = pictured_ || frame.type == attach::Type::kScreen;
      return;
    case attach::Type::kShellStart:  // the picture with the banner first, then the shell writes over it
      if (pictured_) {               // else the door has drawn it, and writes the shell's output itself
        terminal_.RenderCompletely(model_.video, model_.cursorRow, model_.cursorColumn);
        terminal_.Write(kPlainColours);
      }
      inShell_ = true;
      return;
    case attach::Type::kShellOutput:  // raw bytes for the terminal: only from a shell this console started
      if (inShell_) terminal_.Write(frame.payload);
      return;
    case attach::Type::kShellEnd:
      if (!inShell_) return;
      inShell_ = false;
      terminal_.RedrawAll();
      return;
    case attach::Type::kCallEnded: {  // the door has let go of the terminal first
      connected_ = false;
      if (pictured_) terminal_.Render(model_.video, model_.cursorRow, model_.cursorColumn);
      const std::string how = ShownWhole(frame.payload);
      Finish(0, how.empty() ? "vornsign: the call ended" : "vornsign: the call ended: " + how);
      return;
    }
    default:
      return;  // nothing else concerns a console outside the shell
  }
}

void AttachedConsole::ReadTerminal() {
  Text bytes;
  terminal_.ReadBytes(bytes);
  const size_t detach = bytes.find(kDetachKey);
  if (inShell_) {
    Text frames;
    attach::AppendShellBytes(attach::Type::kShellInput, TextView(bytes).substr(0, detach), frames);
    Send(frames);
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
  Text frames;
  while (keys_.HasKey()) {
    const PcKey key = keys_.TakeKey();
    attach::AppendKey({key.value, key.alt}, frames);
  }
  Send(frames);
}

// The shell's window is this terminal's; the door hears of every change.
void AttachedConsole::SendWindowSize() {
  const auto size = terminal_.WindowSize();
  if (!size || (sentSize_ && sentSize_->ws_row == size->ws_row && sentSize_->ws_col == size->ws_col)) return;
  sentSize_ = size;
  Text frame;
  attach::AppendWindowSize({size->ws_row, size->ws_col}, frame);
  Send(frame);
}

void AttachedConsole::Send(TextView frames) {
  if (toDoor_.Send(frames) == Written::kGone) Finish(1, "vornsign: the door closed the connection", true);
}

}  // namespace

int RunAttachClient(Kernel& kernel, const std::string& socketPath) {
  InstallSignalHandlers(kernel);
  DoorRefusal refusal;
  const int socket = ConnectToDoor(kernel, socketPath, refusal);
  if (socket < 0) {
    const Text line = ShownWhole("cannot attach to " + socketPath + ": " + refusal.why);
    std::fprintf(stderr, "vornsign: %s\n", line.c_str());
    return 1;
  }
  const Ending ending = AttachedConsole(kernel, socket).Run();
  ::close(socket);
  if (!ending.line.empty()) std::fprintf(ending.toStandardError ? stderr : stdout, "%s\n", ending.line.c_str());
  return ending.status;
}

}  // namespace vorn
