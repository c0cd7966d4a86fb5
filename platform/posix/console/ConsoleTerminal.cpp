#include "platform/posix/console/ConsoleTerminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr size_t kReadChunk = 256;
constexpr TextView kPlainColoursCursorShown = "\x1b[0m\x1b[?25h";

}  // namespace

bool ConsoleTerminal::Open(const std::string& path) {
  Restore();
  const int fd = path.empty() ? ReopenPrivately(STDIN_FILENO, O_RDWR)
                              : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!found_.Save(fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  output_ = OutputQueue(fd, false);
  hungUp_ = false;
  identity_ = IdentityOf(fd);
  traits_ = LookUpTerminalTraits(fd);
  renderer_.emplace(traits_.depth);
  EnterCallMode();
  DropWaitingInput();
  return true;
}

void ConsoleTerminal::DropWaitingInput() {
  ::tcflush(fd_, TCIFLUSH);
  Text dropped;
  ReadBytes(dropped);
}

void ConsoleTerminal::EnterCallMode() {
  termios raw = found_.Found();
  MakeRaw(raw, false);
  ::tcsetattr(fd_, TCSANOW, &raw);
  output_.Append(traits_.enterFullScreen);
  renderer_->Invalidate();
  UpdateVisibleArea();
}

void ConsoleTerminal::LeaveCallMode() {
  output_.Append(kPlainColoursCursorShown);
  output_.Append(traits_.leaveFullScreen);
  DrainWithin(kLastOutputMicros);
  ::tcsetattr(fd_, TCSANOW, &found_.Found());
}

std::optional<winsize> TerminalWindowSize(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return std::nullopt;
  return size;
}

std::optional<winsize> ConsoleTerminal::WindowSize() const { return TerminalWindowSize(fd_); }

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
  UpdateVisibleArea();  // on every frame: a console that is not the door's controlling terminal sends no SIGWINCH
  frame_.clear();
  renderer_->AppendFrame(video, cursorRow, cursorColumn, frame_);
  output_.Append(frame_);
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
    const ssize_t count = ::read(fd_, chunk, sizeof chunk);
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
  if (!bytes.empty()) keys.Feed(bytes, MonotonicMicros());
  keys.ResolveTimeouts(MonotonicMicros());
}

bool ConsoleTerminal::ProbeHangUp() {
  if (!Active()) return false;
  pollfd watch{fd_, 0, 0};
  if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    GoHeadless();
    return true;
  }
  return false;
}

void ConsoleTerminal::GoHeadless() {
  found_.Restore();  // fails quietly on a terminal that is gone
  ::close(fd_);
  fd_ = -1;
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
    ::close(fd_);
    fd_ = -1;
  }
  output_ = {};
}

}  // namespace vorn
