#include "platform/posix/ShellRunner.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

constexpr int kExecFailed = 127;

// In the child: the console as its standard descriptors, then the shell.
[[noreturn]] void ExecShell(const ShellRun& run) {
  ResetSignalsForChild();
  if (!run.controllingTerminal) ::setsid();  // its own session, the console as its terminal
  const int terminal = ::open(run.terminalPath.c_str(), O_RDWR);
  if (terminal < 0) ::_exit(kExecFailed);
  for (int fd = 0; fd <= 2; ++fd) ::dup2(terminal, fd);
  ::closefrom(3);  // the caller's line and the door's own descriptors stay with the door
  ::execl(run.shell.c_str(), run.shell.c_str(), static_cast<char*>(nullptr));
  ::_exit(kExecFailed);
}

void WaitForShell(pid_t child) {
  bool hungUp = false;
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, 0) == child) return;
    if (errno != EINTR) return;
    if (EndRequested() && !hungUp) {
      ::kill(child, SIGHUP);
      hungUp = true;
    }
  }
}

}  // namespace

void RunShellOnConsole(const ShellRun& run) {
  const InterruptsIgnored interruptsGoToTheShell;
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) ExecShell(run);
  WaitForShell(child);
  // An interactive shell may have moved the terminal to its own process group.
  if (run.controllingTerminal) ::tcsetpgrp(run.terminalFd, ::getpgrp());
}

}  // namespace vorn
