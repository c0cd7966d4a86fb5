/*
 * Joins two socket ends over a crossed pair of channels, and holds connections in arrival order
 * until the listener accepts them.
 */
#include "platform/sim/kernel/SimSockets.h"

#include <poll.h>

namespace vorn::sim {

Connection Connect(ucred client, ucred server, size_t capacity) {
  auto toServer = std::make_shared<Channel>(capacity);
  auto toClient = std::make_shared<Channel>(capacity);
  return {std::make_shared<SocketEnd>(toClient, toServer, server),
          std::make_shared<SocketEnd>(toServer, toClient, client)};
}

short UnixSocket::Ready() const {
  if (connected) return connected->Ready();
  if (listening) return listening->Waiting() ? POLLIN : 0;
  return POLLOUT | POLLHUP;  // as Linux answers for a socket never connected
}

bool Listener::Queue(std::shared_ptr<SocketEnd> server) {
  // With a backlog of 2 a third connection still fits, as 2 > 2 is false; the fourth is refused
  // and the queue stays as it was.
  if (Full()) return false;
  queue_.push_back(std::move(server));
  return true;
}

std::shared_ptr<SocketEnd> Listener::Accept() {
  if (queue_.empty()) return nullptr;
  std::shared_ptr<SocketEnd> next = std::move(queue_.front());
  queue_.pop_front();
  return next;
}

}  // namespace vorn::sim
