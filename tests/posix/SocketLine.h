// A caller on a socket for the line tests: the pair of ends, headless
// settings with COM1 on a line, COM1 opened as a FOSSIL port, a send with
// the idle that lets it out, an idle loop bounded in passes, and a read of
// what the caller was sent.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/posix/PosixMachine.h"
#include "tests/e2e/harness/LoopbackTcp.h"

namespace vorn::testing {

// Both ends of a connected socket, inheritable as a BBS leaves a caller's:
// a Unix socket pair, or with AF_INET or AF_INET6 a TCP connection over
// loopback, as a telnet server accepts a caller (-1s when none can be made).
struct SocketPair {
  explicit SocketPair(int family = AF_UNIX) {
    if (family == AF_UNIX) {
      ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends);
    } else if (ConnectOverLoopback(family, ends)) {
      for (const int fd : ends) ::fcntl(fd, F_SETFD, 0);
    }
  }
  ~SocketPair() {
    for (const int fd : ends) ::close(fd);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;

  int caller() const { return ends[0]; }
  int door() const { return ends[1]; }

  int ends[2] = {-1, -1};
};

// No console, and no line named: every port is stdio unless adopted.
inline PosixSettings Headless() {
  PosixSettings settings;
  settings.console = "none";
  return settings;
}

inline PosixSettings LineSettings(const LineSetting& line) {
  PosixSettings settings = Headless();
  settings.lines[1] = line;
  return settings;
}

inline void OpenAsFossil(PosixMachine& machine, int16_t watch = 1) {
  int16_t irq = 0;
  machine.SerialOpen(1, irq, 0, 0, 0, 2, 1);
  machine.SerialSetCarrierWatch(watch);
}

// A send, then one idle pass, as the door waits after it has sent: the line
// writes what it gathered before the door waits.
inline void SendAndIdle(PosixMachine& machine, std::string_view text) {
  machine.SerialSend(text);
  machine.GiveUpTimeSlice();
}

// Gives up time slices until `done` holds, for 400 passes at most.
inline bool IdleUntil(PosixMachine& machine, const std::function<bool()>& done) {
  for (int pass = 0; pass < 400; ++pass) {
    if (done()) return true;
    machine.GiveUpTimeSlice();
  }
  return false;
}

// What the socket gives until `count` bytes have come or it ends.
inline std::string ReadSocket(int fd, size_t count) {
  std::string got;
  char buffer[256];
  while (got.size() < count) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace vorn::testing
