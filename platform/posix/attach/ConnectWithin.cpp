#include "platform/posix/attach/ConnectWithin.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vorn {

// A Unix socket's connect waits for room in the listener's queue no longer
// than the socket's send timeout, and then fails with EAGAIN. The timeout is
// put back to none once connected, so the sends after it are as before.
bool ConnectWithin(Kernel& kernel, int fd, const sockaddr_un& address, int64_t micros) {
  timeval limit{static_cast<time_t>(micros / 1'000'000), static_cast<suseconds_t>(micros % 1'000'000)};
  if (kernel.SetSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) return false;
  if (kernel.Connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EAGAIN) errno = ETIMEDOUT;
    return false;
  }
  limit = {};
  return kernel.SetSockOpt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

}  // namespace vorn
