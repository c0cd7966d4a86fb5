#include "platform/posix/SysopNotices.h"

#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/OutputQueue.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {
namespace {

constexpr TextView kNoticePrefix = "vornsign: ";

// A terminal or a socket can carry a caller; a regular file or a pipe that
// standard error shares with standard output is a log the host keeps.
bool CanCarryACaller(int fd) {
  struct stat info {};
  return ::isatty(fd) || (::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode));
}

bool SharesTheFileOfStandardError(int fd) {
  return CanCarryACaller(fd) && SameFile(IdentityOf(fd), IdentityOf(STDERR_FILENO));
}

// What the descriptor takes now: a notice is never worth a wait.
void WriteWhole(int fd, TextView bytes) { OutputQueue(fd, false).Send(bytes); }

}  // namespace

bool StandardErrorSharesAStreamOfTheCaller() {
  return SharesTheFileOfStandardError(STDIN_FILENO) || SharesTheFileOfStandardError(STDOUT_FILENO);
}

bool StandardErrorIsAShellJobsTerminal() {
  const pid_t session = ::getsid(0);
  const pid_t group = ::getpgrp();
  return group != session && ::tcgetsid(STDERR_FILENO) == session && ::tcgetpgrp(STDERR_FILENO) == group;
}

void WriteNoticeToStandardError(TextView line, bool hostNamesTheDoor) {
  const Text message = Text(hostNamesTheDoor ? TextView() : kNoticePrefix) + ShownWhole(line) +
                       (::isatty(STDERR_FILENO) ? "\r\n" : "\n");
  WriteWhole(STDERR_FILENO, message);
}

void WriteNoticeToSystemLog(TextView line) {
  const Text shown = ShownForSysop(line);
  ::openlog("vornsign", LOG_PID, LOG_USER);
  ::syslog(LOG_WARNING, "%s", shown.c_str());
  ::closelog();
}

}  // namespace vorn
