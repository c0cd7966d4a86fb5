#include "platform/posix/PosixSignals.h"

#include <array>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>

namespace vorn {
namespace {

volatile sig_atomic_t endSignal = 0;  // the last of SIGTERM and SIGINT that came, 0 before
volatile sig_atomic_t hangUpSeen = 0;
volatile sig_atomic_t resizeSeen = 0;
std::atomic<bool> installed{false};

struct RememberedTerminal {
  Kernel* kernel = nullptr;
  int fd = -1;
  termios found{};
};
constexpr size_t kRememberedTerminals = 4;  // the console, the caller's line, and room to spare
std::array<RememberedTerminal, kRememberedTerminals> remembered;
std::array<char, 108> rememberedSocket{};  // a Unix socket path, NUL-terminated; empty when none
Kernel* rememberedSocketKernel = nullptr;
std::terminate_handler previousTerminate = nullptr;

void RestoreRememberedTerminals() {
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd >= 0) terminal.kernel->TcSetAttr(terminal.fd, TCSANOW, &terminal.found);
  }
  if (rememberedSocket[0] != '\0') rememberedSocketKernel->Unlink(rememberedSocket.data());
}

void OnTerminate() {
  // Comes first because std::abort runs no atexit handlers.
  RestoreRememberedTerminals();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void OnEndSignal(int signal) { endSignal = signal; }
void OnHangUp(int) { hangUpSeen = 1; }
void OnResize(int) { resizeSeen = 1; }

void Handle(Kernel& kernel, int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a sleeping call wakes up and the flag is seen
  kernel.SigAction(signal, &action, nullptr);
}

}  // namespace

// Flags count from here: before the handlers no signal could set one, and a
// machine made after another's call (the simulated soak's) starts clean.
void InstallSignalHandlers(Kernel& kernel) {
  endSignal = 0;
  hangUpSeen = 0;
  resizeSeen = 0;
  Handle(kernel, SIGTERM, OnEndSignal);
  Handle(kernel, SIGINT, OnEndSignal);
  Handle(kernel, SIGHUP, OnHangUp);
  Handle(kernel, SIGWINCH, OnResize);
  Handle(kernel, SIGPIPE, SIG_IGN);
  Handle(kernel, SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails with EFBIG instead
  Handle(kernel, SIGTTOU, SIG_IGN);  // restoring a terminal from the background must not stop the door
  if (installed.exchange(true)) return;
  std::atexit(RestoreRememberedTerminals);
  previousTerminate = std::set_terminate(OnTerminate);
}

bool EndRequested() { return endSignal != 0; }

TextView EndRequestedBy() { return endSignal == SIGINT ? "SIGINT" : "SIGTERM"; }

bool TakeHangUp() {
  const bool seen = hangUpSeen != 0;
  hangUpSeen = 0;
  return seen;
}

bool SignalsCame() { return endSignal != 0 || hangUpSeen != 0; }

bool TakeResize() {
  const bool seen = resizeSeen != 0;
  resizeSeen = 0;
  return seen;
}

void RememberTerminalForEmergency(Kernel& kernel, int fd, const termios& found) {
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd < 0 || (terminal.fd == fd && terminal.kernel == &kernel)) {
      terminal.kernel = &kernel;
      terminal.found = found;
      terminal.fd = fd;
      return;
    }
  }
}

void ForgetTerminalForEmergency(const Kernel& kernel, int fd) {
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd == fd && terminal.kernel == &kernel) terminal.fd = -1;
  }
}

void RememberSocketForEmergency(Kernel& kernel, const std::string& path) {
  rememberedSocket.fill('\0');
  rememberedSocketKernel = &kernel;
  if (path.size() < rememberedSocket.size()) path.copy(rememberedSocket.data(), path.size());
}

void ForgetSocketForEmergency() { rememberedSocket.fill('\0'); }

SignalsHeld::SignalsHeld(Kernel& kernel) : kernel_(kernel) {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGWINCH}) sigaddset(&held, signal);
  kernel_.SigMask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { kernel_.SigMask(SIG_SETMASK, &previous_, nullptr); }

void ResetSignalsForChild(Kernel& kernel) {
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ, SIGTTOU}) {
    Handle(kernel, signal, SIG_DFL);
  }
}

}  // namespace vorn
