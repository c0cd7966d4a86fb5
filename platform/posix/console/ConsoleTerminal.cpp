#include "platform/posix/console/ConsoleTerminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>  // STDIN_FILENO

#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr size_t kReadChunk = 256;
constexpr TextView kPlainColoursCursorShown = "\x1b[0m\x1b[?25h";

}  // namespace

bool ConsoleTerminal::Open(const std::string& path, const CallersTerminalTest& isTheCallers) {
  Restore();
  const int fd =
      path.empty() ? OpenStandardInput() : kernel_.Open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  const std::optional<FileIdentity> identity = IdentityOf(kernel_, fd);
  if ((isTheCallers && isTheCallers(identity)) || !found_.Save(kernel_, fd)) {
    Close();
    return false;
  }
  identity_ = identity;
  output_ = OutputQueue(kernel_, fd, false);
  hungUp_ = false;
  traits_ = LookUpTerminalTraits(kernel_, fd);
  renderer_.emplace(traits_.depth);
  EnterCallMode();
  DropWaitingInput();
  return true;
}

// The terminal on standard input gets an open file of its own, so that its
// O_NONBLOCK is ours alone. One this user may not open again (root's
// terminal, for a console run through runuser) is used as it was handed
// over, with O_NONBLOCK set for the call and put back at its end.
int ConsoleTerminal::OpenStandardInput() {
  const int fd = ReopenPrivately(kernel_, STDIN_FILENO, O_RDWR);
  if (fd >= 0 || !kernel_.Isatty(STDIN_FILENO)) return fd;
  const int handed = kernel_.Fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  const int flags = handed >= 0 ? kernel_.Fcntl(handed, F_GETFL) : -1;
  if (flags < 0 || (flags & O_ACCMODE) != O_RDWR || kernel_.Fcntl(handed, F_SETFL, flags | O_NONBLOCK) != 0) {
    if (handed >= 0) kernel_.Close(handed);
    return -1;
  }
  handedFlags_ = flags;
  return handed;
}

void ConsoleTerminal::Close() {
  if (handedFlags_ >= 0) kernel_.Fcntl(fd_, F_SETFL, handedFlags_);
  handedFlags_ = -1;
  kernel_.Close(fd_);
  fd_ = -1;
}

void ConsoleTerminal::DropWaitingInput() {
  kernel_.TcFlush(fd_, TCIFLUSH);
  Text dropped;
  ReadBytes(dropped);
}

void ConsoleTerminal::EnterCallMode() {
  termios raw = found_.Found();
  MakeRaw(raw, false);
  kernel_.TcSetAttr(fd_, TCSANOW, &raw);
  output_.Append(traits_.enterFullScreen);
  renderer_->Invalidate();
  UpdateVisibleArea();
}

void ConsoleTerminal::LeaveCallMode() {
  output_.Append(kPlainColoursCursorShown);
  output_.Append(traits_.leaveFullScreen);
  DrainWithin(kLastOutputMicros);
  kernel_.TcSetAttr(fd_, TCSANOW, &found_.Found());
}

std::optional<winsize> TerminalWindowSize(Kernel& kernel, int fd) {
  winsize size{};
  if (fd < 0 || kernel.Ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return size;
}

void QueueFrame(Kernel& kernel, int fd, ConsoleRenderer& renderer, OutputQueue& output, Text& frame,
                const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!output.Empty()) return;
  if (const auto size = TerminalWindowSize(kernel, fd)) renderer.SetTerminalSize(size->ws_row, size->ws_col);
  frame.clear();
  renderer.AppendFrame(video, cursorRow, cursorColumn, frame);
  output.Append(frame);
}

std::optional<winsize> ConsoleTerminal::WindowSize() const { return TerminalWindowSize(kernel_, fd_); }

void ConsoleTerminal::UpdateVisibleArea() {
  if (const auto size = WindowSize()) renderer_->SetTerminalSize(size->ws_row, size->ws_col);
}

void ConsoleTerminal::WriteSome() {
  if (Active() && output_.WriteSome() == Written::kGone) GoHeadless();
}

void ConsoleTerminal::DrainWithin(int64_t micros) {
  if (Active() && output_.DrainWithin(micros) == Written::kGone) GoHeadless();
}

void ConsoleTerminal::Render(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!Active()) return;
  WriteSome();
  if (!Active() || !output_.Empty()) return;  // the terminal is behind: this frame is skipped
  if (TakeResize()) renderer_->Invalidate();  // what a resized terminal shows is not known
  // Sized on every frame: a console that is not the door's controlling terminal sends no SIGWINCH.
  QueueFrame(kernel_, fd_, *renderer_, output_, frame_, video, cursorRow, cursorColumn);
  WriteSome();
}

void ConsoleTerminal::RenderCompletely(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  DrainWithin(kLastOutputMicros);
  Render(video, cursorRow, cursorColumn);
  DrainWithin(kLastOutputMicros);
}

void ConsoleTerminal::RedrawAll() {
  if (!Active()) return;
  renderer_->Invalidate();
  UpdateVisibleArea();
}

void ConsoleTerminal::ReadBytes(Text& bytes) {
  if (!Active()) return;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t count = kernel_.Read(fd_, chunk, sizeof chunk);
    if (count > 0) {
      bytes.append(chunk, static_cast<size_t>(count));
      if (static_cast<size_t>(count) < sizeof chunk) return;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return;
    } else {
      GoHeadless();  // end of file or EIO: the terminal hung up
      return;
    }
  }
}

void ConsoleTerminal::Write(TextView bytes) {
  if (!Active()) return;
  output_.Append(bytes);
  WriteSome();
}

void ConsoleTerminal::ReadKeys(LocalKeyParser& keys) {
  Text bytes;
  ReadBytes(bytes);
  if (!bytes.empty()) keys.Feed(bytes, MonotonicMicros(kernel_));
  keys.ResolveTimeouts(MonotonicMicros(kernel_));
}

bool ConsoleTerminal::ProbeHangUp() {
  if (!Active()) return false;
  pollfd watch{fd_, 0, 0};
  if (kernel_.Poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    GoHeadless();
    return true;
  }
  return false;
}

void ConsoleTerminal::GoHeadless() {
  found_.Restore();  // fails quietly on a terminal that is gone
  Close();
  output_ = {};
  hungUp_ = true;
}

void ConsoleTerminal::Restore(TextView closingLine) {
  if (!Active()) return;
  LeaveCallMode();
  if (Active() && !closingLine.empty()) {
    output_.Append(closingLine);
    output_.Append("\r\n");
    DrainWithin(kLastOutputMicros);
  }
  if (Active()) {
    found_.Restore();
    Close();
  }
  output_ = {};
}

}  // namespace vorn
