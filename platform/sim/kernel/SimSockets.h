// Unix stream sockets on the simulated kernel: a socket not yet connected,
// one bound to a path and listening, and the queue of connections it has not
// accepted. A connect completes when its connection is queued, as Linux's
// does, so a peer that stopped (bound and listening, never accepting) takes
// connections until its queue is full; then a connect waits for room, for
// no longer than the socket's send timeout, or fails at once with EAGAIN
// when the socket does not block.
#pragma once

#include <errno.h>
#include <sys/socket.h>

#include <deque>
#include <memory>
#include <string>

#include "platform/sim/kernel/SimStreams.h"

namespace vorn::sim {

// Each side of a connection: the ends over the same two channels.
struct Connection {
  std::shared_ptr<SocketEnd> client;
  std::shared_ptr<SocketEnd> server;
};
Connection Connect(ucred client, ucred server, size_t capacity);

class Listener;
struct Node;

// A socket from socket() until it connects or listens.
class UnixSocket : public SimObject {
 public:
  explicit UnixSocket(ucred owner) : owner(owner) { identity.mode = S_IFSOCK | 0777; }
  ssize_t Read(std::span<char> into) override { return connected ? connected->Read(into) : -ENOTCONN; }
  ssize_t Write(std::span<const char> bytes) override { return connected ? connected->Write(bytes) : -ENOTCONN; }
  short Ready() const override;
  bool IsSocket() const override { return true; }

  ucred owner;
  std::string boundPath;  // empty while unbound
  std::weak_ptr<Node> boundNode;  // the name it was bound to, while it is there
  std::shared_ptr<SocketEnd> connected;  // once connected, what it reads and writes through
  std::shared_ptr<Listener> listening;  // once listening
  int64_t sendTimeoutMicros = 0;  // SO_SNDTIMEO; 0 waits for ever
};

class Listener {
 public:
  Listener(ucred owner, int backlog) : owner_(owner), backlog_(backlog) {}

  // What a connecting peer finds: a place in the queue, or no room (false).
  bool Queue(std::shared_ptr<SocketEnd> server);
  std::shared_ptr<SocketEnd> Accept();  // null when none waits
  bool Waiting() const { return !queue_.empty(); }
  size_t Queued() const { return queue_.size(); }
  bool Full() const { return static_cast<int>(queue_.size()) > backlog_; }  // Linux admits one past the backlog
  const ucred& Owner() const { return owner_; }

 private:
  ucred owner_;
  int backlog_;
  std::deque<std::shared_ptr<SocketEnd>> queue_;
};

}  // namespace vorn::sim
