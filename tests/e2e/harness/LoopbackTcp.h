// TCP over this machine's loopback for tests and benchmarks: a listener at a
// port the kernel picks, a connection to a port, and both ends of one
// connection, as a telnet server has them once it accepted a caller. Every
// descriptor is close-on-exec; a test hands one on explicitly.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vorn::testing {

// 127.0.0.1 or ::1 at `port`; `size` is the address's length.
inline sockaddr_storage LoopbackAddress(int family, uint16_t port, socklen_t& size) {
  sockaddr_storage address{};
  if (family == AF_INET6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(port);
    size = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(port);
    size = sizeof v4;
  }
  return address;
}

// A listening socket and its port; -1 when the family has no loopback here.
inline int ListenOnLoopback(int family, uint16_t& port) {
  socklen_t size = 0;
  sockaddr_storage address = LoopbackAddress(family, 0, size);
  auto* at = reinterpret_cast<sockaddr*>(&address);
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, at, size) != 0 || ::listen(fd, 8) != 0 || ::getsockname(fd, at, &size) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);  // the same place in both families
  return fd;
}

// A connection to the port; -1 when nothing listens there.
inline int ConnectToLoopback(int family, uint16_t port) {
  socklen_t size = 0;
  const sockaddr_storage address = LoopbackAddress(family, port, size);
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// ends[0] the connecting side (the caller's), ends[1] the accepted one (the
// door's); false, with both -1, when no connection could be made.
inline bool ConnectOverLoopback(int family, int ends[2]) {
  uint16_t port = 0;
  const int listener = ListenOnLoopback(family, port);
  ends[0] = listener < 0 ? -1 : ConnectToLoopback(family, port);
  ends[1] = ends[0] < 0 ? -1 : ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (listener >= 0) ::close(listener);
  if (ends[1] < 0 && ends[0] >= 0) {
    ::close(ends[0]);
    ends[0] = -1;
  }
  return ends[1] >= 0;
}

}  // namespace vorn::testing
