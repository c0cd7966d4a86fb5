#include "platform/posix/ErrorLine.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/OutputQueue.h"
#include "platform/posix/ShownForSysop.h"

namespace vorn {
namespace {

constexpr TextView kClearScreen = "\x1b[H\x1b[2J";

void WriteAll(int fd, TextView bytes) {
  OutputQueue queue(fd, false);
  queue.Append(bytes);
  queue.DrainWithin(kLastOutputMicros);
}

Text MessageFor(int fd, TextView line) {
  const TextView end = ::isatty(fd) ? "\r\n" : "\n";
  return Text(end) + ShownWhole(line) + Text(end);
}

}  // namespace

bool ShowErrorLineOnTerminal(const std::string& consolePath, TextView line, const CallersTerminalTest& isTheCallers) {
  const int fd = ::open(consolePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (isTheCallers(IdentityOf(fd))) {
    ::close(fd);
    return false;
  }
  WriteAll(fd, (::isatty(fd) ? Text(kClearScreen) : Text()) + MessageFor(fd, line));
  ::close(fd);
  return true;
}

void ShowErrorLineOn(int fd, TextView line) { WriteAll(fd, MessageFor(fd, line)); }

}  // namespace vorn
