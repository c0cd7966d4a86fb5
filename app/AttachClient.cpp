#include "app/AttachClient.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/DoorSocket.h"
#include "platform/line/Cp437Glyphs.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/console/ConsoleTerminal.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"
#include "platform/posix/attach/FramePipe.h"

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
  explicit AttachedConsole(int socket) : socket_(socket), toDoor_(socket, true) {}

  Ending Run();

 private:
  bool SayHello();
  ssize_t ReadDoor(int fd, attach::FrameDecoder& decoder);
  ssize_t ReadPipe();
  void ReadSocket();
  void Take(const attach::Frame& frame);
  void ReadTerminal();
  void SendKeys();
  void SendWindowSize();
  void Send(TextView frames);
  void Finish(int status, std::string line, bool toStandardError = false) {
    if (!ending_) ending_ = Ending{status, std::move(line), toStandardError};
  }

  int socket_;
  int framePipe_ = -1;  // the read end of the pipe the door's frames come through
  OutputQueue toDoor_;  // keys and sizes the door has not taken yet
  ConsoleTerminal terminal_;
  LocalKeyParser keys_;
  attach::FrameDecoder socketFrames_;
  attach::FrameDecoder pipeFrames_;
  attach::ScreenModel model_;
  bool welcomed_ = false;
  bool pictured_ = false;
  bool inShell_ = false;  // the sysop's shell runs here: bytes pass both ways as they are
  std::optional<winsize> sentSize_;
  std::optional<Ending> ending_;
};

// The hello passes the door the write end of a pipe for its frames; without
// a pipe, they come on the socket.
bool AttachedConsole::SayHello() {
  Text hello;
  attach::AppendHello(attach::Type::kHello, hello);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return toDoor_.Send(hello) != Written::kGone;
  const bool sent = SendWithDescriptor(socket_, hello, ends[1]);
  ::close(ends[1]);
  framePipe_ = ends[0];
  return sent;
}

Ending AttachedConsole::Run() {
  if (!SayHello()) return {1, "vornsign: the door closed the connection", true};
  if (!terminal_.Open("")) return {1, "vornsign: --attach needs a terminal on standard input", true};
  while (!ending_) {
    if (EndRequested() || TakeHangUp()) Finish(0, "vornsign: detached; the call goes on");
    // The door's bytes are read only while the terminal has taken what came
    // before: a slow terminal holds the door's shell back, not this client's memory.
    const bool terminalTakesMore = terminal_.UnwrittenSize() < kOutputBacklog;
    const short input = terminalTakesMore ? POLLIN : 0;
    pollfd waits[3] = {
        {socket_, static_cast<short>(input | (toDoor_.Empty() ? 0 : POLLOUT)), 0},
        {terminal_.Descriptor(), static_cast<short>(POLLIN | (terminal_.HasUnwrittenOutput() ? POLLOUT : 0)), 0},
        {framePipe_, input, 0}};  // a negative descriptor is left out
    int timeout = -1;
    if (const auto deadline = keys_.Deadline())
      timeout = static_cast<int>(std::max<int64_t>(*deadline - MonotonicMicros(), 0) / 1000) + 1;
    if (!ending_ && ::poll(waits, 3, timeout) > 0) {
      if (waits[2].revents != 0) ReadPipe();
      if ((waits[0].revents & POLLOUT) != 0) Send({});
      if ((waits[0].revents & ~POLLOUT) != 0) ReadSocket();
      if (waits[1].revents != 0) ReadTerminal();
    }
    keys_.ResolveTimeouts(MonotonicMicros());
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
  toDoor_.DrainWithin(kLastOutputMicros);  // the last keys, typed before the detach key
  terminal_.Restore();
  if (framePipe_ >= 0) ::close(framePipe_);
  return *ending_;
}

// What came on `fd` is taken: the count read, 0 at its end, -1 when nothing waits.
ssize_t AttachedConsole::ReadDoor(int fd, attach::FrameDecoder& decoder) {
  char bytes[kReadChunk];
  const ssize_t count = fd == socket_ ? ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT) : ::read(fd, bytes, sizeof bytes);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -1;
  if (count <= 0) return 0;
  decoder.Feed(TextView(bytes, static_cast<size_t>(count)));
  for (auto frame = decoder.Next(); frame && !ending_; frame = decoder.Next()) Take(*frame);
  if (decoder.Broken()) Finish(1, "vornsign: the door sent what this console cannot read", true);
  return count;
}

// The pipe's end says nothing by itself (a door that did not take it leaves
// no writer): the socket's end is the connection's.
ssize_t AttachedConsole::ReadPipe() {
  const ssize_t count = ReadDoor(framePipe_, pipeFrames_);
  if (count == 0) {
    ::close(framePipe_);
    framePipe_ = -1;
  }
  return count;
}

// At the socket's end, what the door wrote to the pipe before it is taken first.
void AttachedConsole::ReadSocket() {
  if (ReadDoor(socket_, socketFrames_) != 0) return;
  while (framePipe_ >= 0 && !ending_ && ReadPipe() > 0) {
  }
  Finish(1, welcomed_ ? "vornsign: the door closed the connection" : "vornsign: the door did not let this console in",
         true);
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
      if (pictured_) terminal_.RenderCompletely(model_.video, model_.cursorRow, model_.cursorColumn);
      inShell_ = true;
      terminal_.Write(kPlainColours);
      return;
    case attach::Type::kShellOutput:  // raw bytes for the terminal: only from a shell this console started
      if (inShell_) terminal_.Write(frame.payload);
      return;
    case attach::Type::kShellEnd:
      if (!inShell_) return;
      inShell_ = false;
      terminal_.RedrawAll();
      return;
    case attach::Type::kCallEnded: {
      if (pictured_) terminal_.Render(model_.video, model_.cursorRow, model_.cursorColumn);
      std::string how;
      for (const char c : frame.payload) AppendGlyphUtf8(static_cast<uint8_t>(c), how);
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
    keys_.Feed(TextView(bytes).substr(0, detach), MonotonicMicros());
  }
  if (detach != Text::npos) {
    keys_.ResolveTimeouts(MonotonicMicros() + kLoneEscapeMicros);  // an Escape typed before it still counts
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

int RunAttachClient(const std::string& socketPath) {
  InstallSignalHandlers();
  DoorRefusal refusal;
  const int socket = ConnectToDoor(socketPath, refusal);
  if (socket < 0) {
    std::fprintf(stderr, "vornsign: cannot attach to %s: %s\n", socketPath.c_str(), refusal.why.c_str());
    return 1;
  }
  const Ending ending = AttachedConsole(socket).Run();
  ::close(socket);
  if (!ending.line.empty()) std::fprintf(ending.toStandardError ? stderr : stdout, "%s\n", ending.line.c_str());
  return ending.status;
}

}  // namespace vorn
