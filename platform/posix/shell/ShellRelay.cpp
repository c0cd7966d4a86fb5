#include "platform/posix/shell/ShellRelay.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <optional>

#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr size_t kChunk = 4096;
constexpr int kReadsPerWake = 16;             // then the other side and the signals get their turn
constexpr size_t kToShellLimit = 4096;        // the sysop's bytes held while the shell does not read
constexpr int64_t kLastOutputMicros = 500'000;  // for the shell's last words to reach the sysop

class Relay {
 public:
  Relay(ShellSession& shell, SysopEndpoint& sysop, const std::function<bool()>& hangUpEndsShell)
      : shell_(shell), sysop_(sysop), hangUpEndsShell_(hangUpEndsShell) {}
  ShellEnd Run(const sigset_t& whileWaiting);

 private:
  std::optional<ShellEnd> EndSeen();
  void WaitAndPass(const sigset_t& whileWaiting);
  void PassShellOutput(int reads);
  void WriteToShell();
  void PassLastOutput();

  ShellSession& shell_;
  SysopEndpoint& sysop_;
  const std::function<bool()>& hangUpEndsShell_;
  Text toShell_;
  bool shellOutputClosed_ = false;  // no slave descriptor is open any more
};

ShellEnd Relay::Run(const sigset_t& whileWaiting) {
  for (;;) {
    if (const auto end = EndSeen()) return *end;
    WaitAndPass(whileWaiting);
  }
}

std::optional<ShellEnd> Relay::EndSeen() {
  std::optional<ShellEnd> end;
  if (EndRequested()) {
    end = ShellEnd::kEndRequested;
  } else if (TakeHangUp() && hangUpEndsShell_()) {
    end = ShellEnd::kHangUpSignal;
  } else if (sysop_.HungUp()) {
    end = ShellEnd::kSysopGone;
  } else if (shell_.Ended()) {
    PassLastOutput();
    shell_.Close();
    return ShellEnd::kExited;
  }
  if (end) {
    shell_.HangUp();
    return end;
  }
  if (const auto window = sysop_.TakeResize()) shell_.Resize(*window);
  return std::nullopt;
}

void Relay::WaitAndPass(const sigset_t& whileWaiting) {
  const short sysopEvents = static_cast<short>((toShell_.size() < kToShellLimit ? POLLIN : 0) |
                                               (sysop_.WantsToWrite() ? POLLOUT : 0));
  const short shellEvents = static_cast<short>((sysop_.Backlogged() ? 0 : POLLIN) | (toShell_.empty() ? 0 : POLLOUT));
  pollfd watch[] = {{sysop_.Descriptor(), sysopEvents, 0},
                    {shellOutputClosed_ ? -1 : shell_.Master(), shellEvents, 0},
                    {shell_.ExitWatch(), POLLIN, 0}};
  if (::ppoll(watch, 3, nullptr, &whileWaiting) <= 0) return;  // a signal: its flag is looked at next
  if ((watch[0].revents & POLLOUT) != 0) sysop_.FlushOutput();
  if ((watch[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) sysop_.ReadInput(toShell_);
  if ((watch[1].revents & POLLIN) != 0) {
    PassShellOutput(kReadsPerWake);
  } else if ((watch[1].revents & (POLLHUP | POLLERR)) != 0) {
    shellOutputClosed_ = true;
  }
  WriteToShell();
}

void Relay::PassShellOutput(int reads) {
  char chunk[kChunk];
  for (; reads > 0 && !sysop_.Backlogged(); --reads) {
    const ssize_t count = ::read(shell_.Master(), chunk, sizeof chunk);
    if (count > 0) {
      sysop_.WriteOutput(TextView(chunk, static_cast<size_t>(count)));
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
      return;
    } else {
      shellOutputClosed_ = true;  // EIO: the shell and its jobs closed the terminal
      return;
    }
  }
}

void Relay::WriteToShell() {
  while (!toShell_.empty() && !shellOutputClosed_) {
    const ssize_t count = ::write(shell_.Master(), toShell_.data(), toShell_.size());
    if (count > 0) {
      toShell_.erase(0, static_cast<size_t>(count));
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else {
      if (count < 0 && errno != EAGAIN) toShell_.clear();
      return;
    }
  }
}

void Relay::PassLastOutput() {
  if (!shellOutputClosed_) PassShellOutput(kReadsPerWake);
  const int64_t deadline = MonotonicMicros() + kLastOutputMicros;
  for (int64_t left = kLastOutputMicros; sysop_.WantsToWrite() && !sysop_.HungUp() && left > 0;
       left = deadline - MonotonicMicros()) {
    pollfd watch{sysop_.Descriptor(), POLLOUT, 0};
    ::poll(&watch, 1, static_cast<int>(left / 1000) + 1);
    sysop_.FlushOutput();
  }
}

}  // namespace

ShellEnd RunRelayedShell(const std::string& shell, SysopEndpoint& sysop, const std::function<bool()>& hangUpEndsShell) {
  const SignalsHeld held;  // let in only while the relay waits, so none comes unnoticed
  ShellSession session;
  if (!session.Start(shell, sysop.WindowSize())) return ShellEnd::kExited;
  return Relay(session, sysop, hangUpEndsShell).Run(*held.Unblocked());
}

}  // namespace vorn
