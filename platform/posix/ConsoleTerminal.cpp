/*
 * Holds one terminal in raw, full-screen mode for a call, writing frames to it and reading keys
 * from it. Output gathers in unwritten_, and WriteSome sends what the descriptor takes. Render
 * asks the renderer for a new frame only when that queue is empty, since each frame holds just the
 * changes from the one before. Open creates the renderer, so it must succeed first; after that a
 * negative fd_ turns rendering, reading, suspending and resuming into no-ops. A write, read or
 * poll that finds the terminal gone ends in GoHeadless.
 */
#include "platform/posix/ConsoleTerminal.h"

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
constexpr int64_t kFinalWriteMicros = 500'000;  // how long the last frame and the restore may take
constexpr TextView kPlainPen = "\x1b[0m\x1b[?25h";

}  // namespace

bool ConsoleTerminal::Open(const std::string& path) {
  // Lets go of a terminal from an earlier Open, which would otherwise stay raw with its descriptor
  // leaked; on a first Open it does nothing.
  Restore();
  const int fd = path.empty() ? ReopenPrivately(STDIN_FILENO, O_RDWR)
                              : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // The modes are saved before EnterCallMode changes them. On failure fd_ is still -1, so the
  // object stays headless.
  if (!found_.Save(fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  const char* name = ::ttyname(fd);
  path_ = name != nullptr ? name : path;
  identity_ = IdentityOf(fd);
  traits_ = LookUpTerminalTraits(fd);
  renderer_.emplace(traits_.depth);
  EnterCallMode();
  return true;
}

bool ConsoleTerminal::IsControllingTerminal() const {
  pid_t session = 0;
  return Active() && ::ioctl(fd_, TIOCGSID, &session) == 0 && session == ::getsid(0);
}

// Raw mode is built from the modes found at Open, so nothing a shell changed carries over on
// Resume. The full-screen sequence is only queued here and goes out with the next write.
void ConsoleTerminal::EnterCallMode() {
  termios raw = found_.Found();
  MakeRaw(raw, false);
  ::tcsetattr(fd_, TCSANOW, &raw);
  unwritten_ += traits_.enterFullScreen;
  renderer_->Invalidate();
  UpdateVisibleArea();
}

// The closing sequences go behind whatever is left of the last frame, so an escape sequence cut in
// half is completed before they arrive.
void ConsoleTerminal::LeaveCallMode() {
  unwritten_ += kPlainPen;
  unwritten_ += traits_.leaveFullScreen;
  WriteAllWithin(kFinalWriteMicros);
  ::tcsetattr(fd_, TCSANOW, &found_.Found());
}

void ConsoleTerminal::UpdateVisibleArea() {
  winsize size{};
  // A failed query or a size of 0 leaves the visible area as it was.
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    renderer_->SetVisibleArea(size.ws_row, size.ws_col);
  }
}

void ConsoleTerminal::WriteSome() {
  while (!unwritten_.empty()) {
    const ssize_t count = ::write(fd_, unwritten_.data(), unwritten_.size());
    if (count > 0) {
      unwritten_.erase(0, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) GoHeadless();
      return;
    }
  }
}

// The timeout is rounded up: with 400 microseconds left, 400 / 1000 + 1 polls for 1 ms, where 0
// would spin until the deadline.
void ConsoleTerminal::WriteAllWithin(int64_t micros) {
  const int64_t deadline = MonotonicMicros() + micros;
  for (WriteSome(); Active() && !unwritten_.empty(); WriteSome()) {
    const int64_t left = deadline - MonotonicMicros();
    if (left <= 0) return;
    pollfd watch{fd_, POLLOUT, 0};
    ::poll(&watch, 1, static_cast<int>(left / 1000) + 1);
  }
}

void ConsoleTerminal::Render(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  if (!Active()) return;
  WriteSome();
  if (!Active() || !unwritten_.empty()) return;  // the terminal is behind: this frame is skipped
  if (TakeResize()) {
    renderer_->Invalidate();
    UpdateVisibleArea();
  }
  renderer_->AppendFrame(video, cursorRow, cursorColumn, unwritten_);
  WriteSome();
}

void ConsoleTerminal::ReadKeys(LocalKeyParser& keys) {
  if (!Active()) return;
  char bytes[kReadChunk];
  for (;;) {
    const ssize_t count = ::read(fd_, bytes, sizeof bytes);
    if (count > 0) {
      keys.Feed(TextView(bytes, static_cast<size_t>(count)), MonotonicMicros());
      // A short read has taken what was there; exactly 256 bytes may mean more, so the loop reads
      // again.
      if (static_cast<size_t>(count) < sizeof bytes) break;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      break;
    } else {
      GoHeadless();  // end of file or EIO: the terminal hung up
      break;
    }
  }
  keys.ResolveTimeouts(MonotonicMicros());
}

bool ConsoleTerminal::ProbeHangUp() {
  if (!Active()) return false;
  // No events are asked for, so waiting input does not wake the poll; hang-up and error conditions
  // are reported regardless.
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
  unwritten_.clear();
}

void ConsoleTerminal::Suspend() {
  if (Active()) LeaveCallMode();
}

void ConsoleTerminal::Resume() {
  if (Active()) EnterCallMode();
}

void ConsoleTerminal::Restore() {
  if (!Active()) return;
  LeaveCallMode();
  // LeaveCallMode may have met a dead terminal and closed the descriptor already, hence the second
  // check.
  if (Active()) {
    found_.Restore();
    ::close(fd_);
    fd_ = -1;
  }
  unwritten_.clear();
}

}  // namespace vorn
