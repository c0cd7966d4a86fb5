#include "platform/posix/ErrorLine.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/line/Cp437Glyphs.h"
#include "platform/posix/OutputQueue.h"

namespace vorn {
namespace {

constexpr TextView kClearScreen = "\x1b[H\x1b[2J";

void WriteAll(int fd, TextView bytes) {
  OutputQueue queue(fd, false);
  queue.Append(bytes);
  queue.DrainWithin(kLastOutputMicros);
}

Text TerminalMessage(TextView line) {
  Text message = "\r\n";
  for (const char c : line) AppendGlyphUtf8(static_cast<uint8_t>(c), message);
  message += "\r\n";
  return message;
}

Text MessageFor(int fd, TextView line) { return ::isatty(fd) ? TerminalMessage(line) : "\n" + Text(line) + "\n"; }

}  // namespace

void ShowErrorLineOn(const std::optional<std::string>& consolePath, TextView line) {
  if (consolePath && *consolePath != "none") {
    const int fd = ::open(consolePath->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      WriteAll(fd, (::isatty(fd) ? Text(kClearScreen) : Text()) + MessageFor(fd, line));
      ::close(fd);
      return;
    }
  }
  WriteAll(STDERR_FILENO, MessageFor(STDERR_FILENO, line));
}

}  // namespace vorn
