#include "platform/posix/ErrorLine.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/line/Cp437Glyphs.h"

namespace vorn {
namespace {

constexpr int kWriteWaitMillis = 1000;
constexpr TextView kClearScreen = "\x1b[H\x1b[2J";

void WriteAll(int fd, TextView bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    pollfd watch{fd, POLLOUT, 0};
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || ::poll(&watch, 1, kWriteWaitMillis) <= 0) return;
  }
}

Text TerminalMessage(TextView line) {
  Text message = "\r\n";
  for (const char c : line) AppendGlyphUtf8(static_cast<uint8_t>(c), message);
  message += "\r\n";
  return message;
}

Text MessageFor(int fd, TextView line) { return ::isatty(fd) ? TerminalMessage(line) : "\n" + Text(line) + "\n"; }

}  // namespace

bool ShowErrorLineOnTerminal(const std::string& consolePath, TextView line) {
  const int fd = ::open(consolePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  WriteAll(fd, (::isatty(fd) ? Text(kClearScreen) : Text()) + MessageFor(fd, line));
  ::close(fd);
  return true;
}

void ShowErrorLineOn(int fd, TextView line) { WriteAll(fd, MessageFor(fd, line)); }

}  // namespace vorn
