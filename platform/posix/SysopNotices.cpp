#include "platform/posix/SysopNotices.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>  // STDERR_FILENO

#include "platform/posix/OutputQueue.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {
namespace {

constexpr TextView kNoticePrefix = "vornsign: ";

// A terminal or a socket can carry a caller; a regular file or a pipe that
// standard error shares with standard output is a log the host keeps.
bool CanCarryACaller(Kernel& kernel, int fd) {
  struct stat info {};
  return kernel.Isatty(fd) || (kernel.Fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode));
}

bool SharesTheFileOfStandardError(Kernel& kernel, int fd) {
  return CanCarryACaller(kernel, fd) && SameFile(IdentityOf(kernel, fd), IdentityOf(kernel, STDERR_FILENO));
}

// What the descriptor takes now: a notice is never worth a wait.
void WriteWhole(Kernel& kernel, int fd, TextView bytes) { OutputQueue(kernel, fd, false).Send(bytes); }

}  // namespace

bool StandardErrorSharesAStreamOfTheCaller(Kernel& kernel) {
  return SharesTheFileOfStandardError(kernel, STDIN_FILENO) || SharesTheFileOfStandardError(kernel, STDOUT_FILENO);
}

bool StandardErrorIsAShellJobsTerminal(Kernel& kernel) {
  const pid_t session = kernel.GetSid(0);
  const pid_t group = kernel.GetPgrp();
  return group != session && kernel.TcGetSid(STDERR_FILENO) == session && kernel.TcGetPgrp(STDERR_FILENO) == group;
}

void WriteNoticeToStandardError(Kernel& kernel, TextView line, bool hostNamesTheDoor) {
  const Text message = Text(hostNamesTheDoor ? TextView() : kNoticePrefix) + ShownWhole(line) +
                       (kernel.Isatty(STDERR_FILENO) ? "\r\n" : "\n");
  WriteWhole(kernel, STDERR_FILENO, message);
}

void WriteNoticeToSystemLog(Kernel& kernel, TextView line) {
  kernel.SystemLog("vornsign", LOG_WARNING, ShownForSysop(line).c_str());
}

}  // namespace vorn
