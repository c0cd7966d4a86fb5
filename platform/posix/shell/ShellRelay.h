// The sysop's shell run on its own PTY and relayed to the sysop's endpoint:
// both ways, non-blocking, driven by one ppoll that also wakes for the
// signals the door acts on, so the door answers an end request, a hang-up or
// a resize while the shell runs.
#pragma once

#include <functional>
#include <string>

#include "platform/kernel/Kernel.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

enum class ShellEnd {
  kExited,        // the sysop left the shell
  kNotStarted,    // no shell could be started: the reason is given
  kSysopGone,     // the sysop's side hung up; the shell was hung up
  kEndRequested,  // SIGTERM or SIGINT came; the shell was hung up
  kHangUpSignal,  // a SIGHUP came (and was taken) that ends the shell; the shell was hung up
};

// Runs `shell` in the endpoint's window size and relays until one of the
// ends; for kNotStarted, whyNotStarted says why, for the sysop. A SIGHUP is
// taken and handed to `hangUpEndsShell`, which says whether it ends the
// shell (a hang-up of the caller's line does not: the sysop is still there).
ShellEnd RunRelayedShell(Kernel& kernel, const std::string& shell, SysopEndpoint& sysop,
                         const std::function<bool()>& hangUpEndsShell, std::string& whyNotStarted);

}  // namespace vorn
