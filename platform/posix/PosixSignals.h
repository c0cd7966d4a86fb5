// Signals as the door sees them. Handlers only set flags, which the machine
// reads at its next call: SIGTERM and SIGINT ask for the program's end,
// SIGHUP says a terminal hung up, SIGWINCH that the console was resized.
// SIGPIPE is ignored, so a write to a gone caller fails with EPIPE instead of
// killing the process, and so is SIGXFSZ, so a write past the file-size
// limit fails with EFBIG. Terminals in raw mode are remembered here too, so
// that an exit or a terminate that bypasses the machine still restores them
// (and removes the attached console's socket). These flags and that list are
// the process's, shared by every machine object, because a signal handler can
// reach nothing else; each remembered terminal or socket keeps the kernel it
// is of, so a simulated one is restored on its own kernel.
#pragma once

#include <signal.h>
#include <termios.h>

#include <array>
#include <string>

#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// The handlers on `kernel`, every flag cleared; the emergency restoring is
// set up once per process.
void InstallSignalHandlers(Kernel& kernel);

bool EndRequested();  // SIGTERM or SIGINT came
TextView EndRequestedBy();  // "SIGTERM" or "SIGINT", whichever came last, once EndRequested
bool TakeHangUp();    // SIGHUP came since the last call
bool SignalsCame();   // EndRequested, or a SIGHUP waits to be taken: one look for both
bool TakeResize();    // SIGWINCH came since the last call

// Terminals to put back as found should the process end without the
// machine restoring them (exit(), std::terminate).
void RememberTerminalForEmergency(Kernel& kernel, int fd, const termios& found);
void ForgetTerminalForEmergency(const Kernel& kernel, int fd);
// The attached console's socket, removed on the same emergency path.
void RememberSocketForEmergency(Kernel& kernel, const std::string& path);
void ForgetSocketForEmergency();

// The signals the door acts on (SIGTERM, SIGINT, SIGHUP, SIGWINCH) held back
// from the flags being looked at until the sleep that follows, which lets
// them in (ppoll with Unblocked()): one that comes in between wakes the
// sleep instead of being noticed only after it.
class SignalsHeld {
 public:
  explicit SignalsHeld(Kernel& kernel);
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  const sigset_t* Unblocked() const { return &previous_; }

 private:
  Kernel& kernel_;
  sigset_t previous_{};
};

// In a child about to run another program: default dispositions again.
void ResetSignalsForChild(Kernel& kernel);

}  // namespace vorn
