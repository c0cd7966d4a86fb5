/*
 * Writes one error line either to a path it opens and closes itself or to a descriptor it leaves
 * open, through a queue that lives for that one write.
 */
#include "platform/posix/ErrorLine.h"

#include <fcntl.h>

#include "platform/posix/OutputQueue.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

constexpr TextView kClearScreen = "\x1b[H\x1b[2J";

void WriteAll(Kernel& kernel, int fd, TextView bytes) {
  OutputQueue queue(kernel, fd, false);
  queue.Append(bytes);
  queue.DrainWithin(kLastOutputMicros);
}

Text MessageFor(Kernel& kernel, int fd, TextView line) {
  const TextView end = kernel.Isatty(fd) ? "\r\n" : "\n";
  return Text(end) + ShownWhole(line) + Text(end);
}

}  // namespace

bool ShowErrorLineOnTerminal(Kernel& kernel, const std::string& consolePath, TextView line,
                             const CallersTerminalTest& isTheCallers) {
  // O_NOCTTY keeps the terminal from becoming the door's controlling one; O_NONBLOCK lets a full
  // terminal run into the drain's deadline instead of holding the write.
  const int fd = kernel.Open(consolePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (isTheCallers(IdentityOf(kernel, fd))) {
    kernel.Close(fd);
    return false;
  }
  WriteAll(kernel, fd, (kernel.Isatty(fd) ? Text(kClearScreen) : Text()) + MessageFor(kernel, fd, line));
  kernel.Close(fd);
  return true;
}

void ShowErrorLineOn(Kernel& kernel, int fd, TextView line) { WriteAll(kernel, fd, MessageFor(kernel, fd, line)); }

}  // namespace vorn
