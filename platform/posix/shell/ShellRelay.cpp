#include "platform/posix/shell/ShellRelay.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr size_t kChunk = 4096;
constexpr int kReadsPerWake = 16;             // then the other side and the signals get their turn
constexpr size_t kToShellLimit = 4096;        // the sysop's bytes held while the shell does not read
constexpr size_t kRelayWaits = 3;

// Until what the endpoint serves beside the shell is due, if ever.
std::optional<timespec> WaitFor(Kernel& kernel, std::optional<int64_t> due) {
  if (!due) return std::nullopt;
  const int64_t micros = std::max<int64_t>(*due - MonotonicMicros(kernel), 0);
  return timespec{static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000 * 1000)};
}

class Relay {
 public:
  Relay(Kernel& kernel, ShellSession& shell, SysopEndpoint& sysop, const std::function<bool()>& hangUpEndsShell)
      : kernel_(kernel),
        shell_(shell),
        sysop_(sysop),
        hangUpEndsShell_(hangUpEndsShell),
        toShell_(kernel, shell.Master(), false) {}
  ShellEnd Run(const sigset_t& whileWaiting);

 private:
  std::optional<ShellEnd> EndSeen();
  void WaitAndPass(const sigset_t& whileWaiting);
  void PassShellOutput(int reads);
  void PassLastOutput();

  Kernel& kernel_;
  ShellSession& shell_;
  SysopEndpoint& sysop_;
  const std::function<bool()>& hangUpEndsShell_;
  OutputQueue toShell_;
  bool shellOutputClosed_ = false;  // no slave descriptor is open any more
  std::vector<pollfd> watch_;       // one wait's descriptors: the relay's, then those beside it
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
    // Must precede Close, which closes the master and with it any output still unread.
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
  const short sysopEvents = static_cast<short>((toShell_.Size() < kToShellLimit ? POLLIN : 0) |
                                               (sysop_.WantsToWrite() ? POLLOUT : 0));
  const short shellEvents = static_cast<short>((sysop_.Backlogged() ? 0 : POLLIN) | (toShell_.Empty() ? 0 : POLLOUT));
  watch_ = {{sysop_.Descriptor(), sysopEvents, 0},
            {shellOutputClosed_ ? -1 : shell_.Master(), shellEvents, 0},
            {shell_.ExitWatch(), POLLIN, 0}};
  sysop_.AddWaitsBeside(watch_);
  const std::optional<timespec> timeout = WaitFor(kernel_, sysop_.DeadlineBeside());
  const int woke = kernel_.PPoll(watch_.data(), watch_.size(), timeout ? &*timeout : nullptr, &whileWaiting);
  if (woke < 0) return;  // a signal: its flag is looked at next
  sysop_.HandleWaitsBeside(watch_.data() + kRelayWaits, watch_.size() - kRelayWaits);
  if (woke == 0) return;
  if ((watch_[0].revents & POLLOUT) != 0) sysop_.FlushOutput();
  if ((watch_[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    Text typed;
    sysop_.ReadInput(typed);
    toShell_.Append(typed);
  }
  if ((watch_[1].revents & POLLIN) != 0) {
    PassShellOutput(kReadsPerWake);
  } else if ((watch_[1].revents & (POLLHUP | POLLERR)) != 0) {
    shellOutputClosed_ = true;
  }
  if (shellOutputClosed_) {
    toShell_.Clear();
  } else {
    toShell_.WriteSome();
  }
}

void Relay::PassShellOutput(int reads) {
  char chunk[kChunk];
  for (; reads > 0 && !sysop_.Backlogged(); --reads) {
    const ssize_t count = kernel_.Read(shell_.Master(), chunk, sizeof chunk);
    if (count > 0) {
      sysop_.WriteOutput(TextView(chunk, static_cast<size_t>(count)));
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return;
    } else {
      shellOutputClosed_ = true;  // EIO: the shell and its jobs closed the terminal
      return;
    }
  }
}

void Relay::PassLastOutput() {
  // The shell may exit with output still in the PTY, so it is read here without another wait.
  if (!shellOutputClosed_) PassShellOutput(kReadsPerWake);
  if (!sysop_.HungUp()) sysop_.DrainOutputWithin(kLastOutputMicros);
}

}  // namespace

ShellEnd RunRelayedShell(Kernel& kernel, const std::string& shell, SysopEndpoint& sysop,
                         const std::function<bool()>& hangUpEndsShell, std::string& whyNotStarted) {
  const SignalsHeld held(kernel);  // let in only while the relay waits, so none comes unnoticed
  ShellSession session(kernel);
  if (!session.Start(shell, sysop.WindowSize())) {
    whyNotStarted = session.WhyNotStarted();
    return ShellEnd::kNotStarted;
  }
  return Relay(kernel, session, sysop, hangUpEndsShell).Run(*held.Unblocked());
}

}  // namespace vorn
