/*
 * Turns signals and unplanned ends into state that ordinary code can act on. Each handler stores
 * one value; the end request stays set for good, while TakeHangUp and TakeResize clear theirs as
 * they report it. Beside the flags, a small table of terminals and one socket path, kept by the
 * Remember and Forget functions, tell RestoreRememberedTerminals what to undo at exit or
 * terminate.
 */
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
  int fd = -1;
  termios found{};
};
constexpr size_t kRememberedTerminals = 4;  // the console, the caller's line, and room to spare
std::array<RememberedTerminal, kRememberedTerminals> remembered;
std::array<char, 108> rememberedSocket{};  // a Unix socket path, NUL-terminated; empty when none
std::terminate_handler previousTerminate = nullptr;

void RestoreRememberedTerminals() {
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd >= 0) ::tcsetattr(terminal.fd, TCSANOW, &terminal.found);
  }
  if (rememberedSocket[0] != '\0') ::unlink(rememberedSocket.data());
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

void Handle(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a sleeping call wakes up and the flag is seen
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
  // A second pass would store OnTerminate itself in previousTerminate, and OnTerminate would then
  // call itself without end.
  if (installed.exchange(true)) return;
  Handle(SIGTERM, OnEndSignal);
  Handle(SIGINT, OnEndSignal);
  Handle(SIGHUP, OnHangUp);
  Handle(SIGWINCH, OnResize);
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);  // a write past the file-size limit fails with EFBIG instead
  ::signal(SIGTTOU, SIG_IGN);  // restoring a terminal from the background must not stop the door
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

void RememberTerminalForEmergency(int fd, const termios& found) {
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd < 0 || terminal.fd == fd) {
      // The mode goes in before fd, so a slot that counts as used holds a valid mode.
      terminal.found = found;
      terminal.fd = fd;
      return;
    }
  }
}

void ForgetTerminalForEmergency(int fd) {
  // Does not stop at the first match: a descriptor remembered again after an earlier slot came
  // free holds two slots.
  for (RememberedTerminal& terminal : remembered) {
    if (terminal.fd == fd) terminal.fd = -1;
  }
}

void RememberSocketForEmergency(const std::string& path) {
  rememberedSocket.fill('\0');
  // A path of 107 bytes still leaves the final NUL; a longer one is not stored, and nothing is
  // unlinked for it.
  if (path.size() < rememberedSocket.size()) path.copy(rememberedSocket.data(), path.size());
}

void ForgetSocketForEmergency() { rememberedSocket.fill('\0'); }

SignalsHeld::SignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGWINCH}) sigaddset(&held, signal);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

// An exec resets caught signals by itself but leaves ignored ones ignored, so the new program
// would otherwise inherit the ignored SIGPIPE, SIGXFSZ and SIGTTOU.
void ResetSignalsForChild() {
  for (const int signal : {SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGWINCH, SIGPIPE, SIGXFSZ, SIGTTOU}) {
    ::signal(signal, SIG_DFL);
  }
}

}  // namespace vorn
