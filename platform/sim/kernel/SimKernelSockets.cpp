// The simulated kernel's Unix stream sockets: paths in the file system,
// listeners and their queues, peer credentials, descriptors passed.
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/un.h>

#include <cstring>

#include "platform/sim/kernel/SimKernel.h"

namespace vorn {
namespace {

// Socket() takes these two bits out of the type before comparing the rest with SOCK_STREAM,
// because Linux lets a caller OR them into the same argument.
constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

// An empty result stands for no usable path: a null address, another family, or a size that ends
// before the path begins. A name whose first byte is NUL also comes back empty, since strnlen
// stops there.
std::string PathIn(const sockaddr* address, socklen_t size) {
  if (address == nullptr || address->sa_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path)) return {};
  const auto* unix = reinterpret_cast<const sockaddr_un*>(address);
  // The path need not end in NUL, so the scan is bounded both by the field and by the bytes the
  // caller says it gave. With a size of offsetof + 5 and "/a/bc", exactly five characters are
  // read.
  const size_t most = std::min(sizeof unix->sun_path, size_t{size} - offsetof(sockaddr_un, sun_path));
  return std::string(unix->sun_path, strnlen(unix->sun_path, most));
}

// An option is copied whole or not at all: a buffer smaller than its type gets EINVAL and stays
// untouched. On success the caller's size is lowered to what was written, so 16 bytes offered for
// an int come back as 4.
template <typename T>
int PutOption(void* value, socklen_t* size, const T& option) {
  if (*size < sizeof option) {
    errno = EINVAL;
    return -1;
  }
  std::memcpy(value, &option, sizeof option);
  *size = sizeof option;
  return 0;
}

}  // namespace

// Finds the connected end behind a descriptor, whether it came from Connect (held inside the
// UnixSocket) or is itself the object, as after Accept4. The pointer is borrowed from the open
// description, so it must not be kept past its close. `error` has a meaning only when the result
// is null.
sim::StreamEnd* SimKernel::StreamOf(int fd, int& error) {
  sim::Description* description = Described(fd);
  if (description == nullptr) {
    error = EBADF;
    return nullptr;
  }
  sim::SimObject* object = description->object.get();
  if (!object->IsSocket()) {
    error = ENOTSOCK;
    return nullptr;
  }
  if (auto* socket = dynamic_cast<sim::UnixSocket*>(object)) {
    // Set before it is known whether there is a connection. When `connected` holds an end, callers
    // get a non-null pointer and don't look at the error.
    error = ENOTCONN;
    return socket->connected.get();
  }
  // The unchecked cast rests on a rule for new object types: whatever answers IsSocket() and is
  // not a UnixSocket must derive from StreamEnd.
  return static_cast<sim::StreamEnd*>(object);
}

int SimKernel::Socket(int domain, int type, int) {
  Called();
  if (domain != AF_UNIX) return Fail(EAFNOSUPPORT);  // TCP lines come to the program as handed descriptors
  if ((type & ~kSocketFlags) != SOCK_STREAM) return Fail(EPROTONOSUPPORT);
  // The credentials are taken once, here. Listen and Connect later use this stored owner, so a
  // change of user after the socket was made does not show to peers.
  auto socket = std::make_shared<sim::UnixSocket>(Credentials());
  // O_NONBLOCK belongs to the open description and is shared by dup and fork, while close-on-exec
  // belongs to the single descriptor and so goes to Install instead.
  const int flags = O_RDWR | ((type & SOCK_NONBLOCK) != 0 ? O_NONBLOCK : 0);
  return Install(std::make_shared<sim::Description>(sim::Description{socket, flags}), (type & SOCK_CLOEXEC) != 0);
}

int SimKernel::Bind(int fd, const sockaddr* address, socklen_t size) {
  Called();
  sim::Description* description = Described(fd);
  auto* socket = description == nullptr ? nullptr : dynamic_cast<sim::UnixSocket*>(description->object.get());
  if (socket == nullptr) return Fail(description == nullptr ? EBADF : ENOTSOCK);
  const std::string path = PathIn(address, size);
  if (path.empty()) return Fail(EINVAL);
  if (!socket->boundPath.empty()) return Fail(EINVAL);
  const auto walked = WalkFrom(AT_FDCWD, path.c_str(), false);
  // A walk gives either a place or a negated errno, hence the sign change before Fail, which takes
  // the positive number.
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  const sim::Place& at = std::get<sim::Place>(walked);
  // Any existing name blocks the bind, including a socket file left by a listener that is gone.
  // The program has to unlink it first.
  if (at.node) return Fail(EADDRINUSE);
  // The socket keeps only a weak reference to its node, so unlinking the path can free the node
  // while the socket lives. Nobody can connect yet: the node gets its listener in Listen.
  socket->boundNode = files_.Make(at, S_IFSOCK | 0777);
  socket->boundPath = path;
  return 0;
}

int SimKernel::Listen(int fd, int backlog) {
  Called();
  sim::Description* description = Described(fd);
  auto* socket = description == nullptr ? nullptr : dynamic_cast<sim::UnixSocket*>(description->object.get());
  if (socket == nullptr) return Fail(description == nullptr ? EBADF : ENOTSOCK);
  if (socket->boundPath.empty() || socket->connected) return Fail(EINVAL);
  const sim::NodePtr node = socket->boundNode.lock();
  // A repeated call keeps the first Listener, with the connections already queued, and so also the
  // first backlog.
  if (!socket->listening) socket->listening = std::make_shared<sim::Listener>(socket->owner, backlog);
  // The node may be gone if the path was removed after Bind. The socket then listens all the same,
  // but no path leads to it. The node holds the listener weakly, so connecting is refused once the
  // socket that owns it is destroyed.
  if (node && S_ISSOCK(node->identity.mode)) node->listener = socket->listening;
  return 0;
}

int SimKernel::Accept4(int fd, sockaddr* address, socklen_t* size, int flags) {
  Called();
  sim::Description* description = Described(fd);
  auto* socket = description == nullptr ? nullptr : dynamic_cast<sim::UnixSocket*>(description->object.get());
  if (socket == nullptr) return Fail(description == nullptr ? EBADF : ENOTSOCK);
  if (!socket->listening) return Fail(EINVAL);
  std::shared_ptr<sim::SocketEnd> accepted;
  // The attempt answers in the kernel's inner form, 0 or a negated errno, so one lambda serves
  // both the single try and the blocking wait. `accepted` is captured by reference to outlive the
  // attempt that fills it.
  const auto attempt = [&]() -> ssize_t {
    accepted = socket->listening->Accept();
    return accepted ? 0 : -EAGAIN;
  };
  const ssize_t result = (description->flags & O_NONBLOCK) != 0 ? attempt() : Block(attempt, std::nullopt);
  if (result < 0) return static_cast<int>(Result(result));
  // The peer is reported as unnamed: only the address family is written, two bytes on Linux. A
  // shorter buffer gets just what it can hold, while the size still tells the full length.
  if (address != nullptr && size != nullptr) {
    const sockaddr_un unnamed{AF_UNIX, {}};
    const socklen_t count = std::min<socklen_t>(*size, sizeof(sa_family_t));
    std::memcpy(address, &unnamed, count);
    *size = sizeof(sa_family_t);
  }
  // The new descriptor's mode comes from this call's flags alone. It does not inherit O_NONBLOCK
  // from the listening socket, as on Linux.
  const int status = O_RDWR | ((flags & SOCK_NONBLOCK) != 0 ? O_NONBLOCK : 0);
  return Install(std::make_shared<sim::Description>(sim::Description{accepted, status}), (flags & SOCK_CLOEXEC) != 0);
}

int SimKernel::Connect(int fd, const sockaddr* address, socklen_t size) {
  Called();
  sim::Description* description = Described(fd);
  auto* socket = description == nullptr ? nullptr : dynamic_cast<sim::UnixSocket*>(description->object.get());
  if (socket == nullptr) return Fail(description == nullptr ? EBADF : ENOTSOCK);
  if (socket->connected) return Fail(EISCONN);
  const std::string path = PathIn(address, size);
  const auto walked = WalkFrom(AT_FDCWD, path.c_str(), true);
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  const sim::NodePtr node = std::get<sim::Place>(walked).node;
  if (!node) return Fail(ENOENT);
  if (!S_ISSOCK(node->identity.mode)) return Fail(ECONNREFUSED);
  // The listener is looked up anew in each attempt, not once before the wait. If it goes away
  // while the caller is blocked on a full queue, the next attempt gives ECONNREFUSED instead of
  // using a dead queue.
  const auto attempt = [&]() -> ssize_t {
    const std::shared_ptr<sim::Listener> listener = node->listener.lock();
    if (!listener) return -ECONNREFUSED;
    // Checked before the pair is made, so a failed attempt leaves neither a queued server end nor
    // a half-connected socket.
    if (listener->Full()) return -EAGAIN;
    sim::Connection connection = sim::Connect(socket->owner, listener->Owner(), capacity_);
    listener->Queue(connection.server);
    // The client is connected as soon as its server end is queued, before anyone accepts it. It
    // can therefore write at once, and the bytes wait for the server.
    socket->connected = connection.client;
    return 0;
  };
  if ((description->flags & O_NONBLOCK) != 0) return static_cast<int>(Result(attempt()));
  std::optional<int64_t> deadline;
  // A timeout of zero means no deadline. With 250,000 set and the clock at 1,000,000, the wait
  // ends at 1,250,000 in simulated time.
  if (socket->sendTimeoutMicros > 0) deadline = world_.Now() + socket->sendTimeoutMicros;
  return static_cast<int>(Result(Block(attempt, deadline)));
}

int SimKernel::Shutdown(int fd, int how) {
  Called();
  int error = 0;
  sim::StreamEnd* stream = StreamOf(fd, error);
  if (stream == nullptr) return Fail(error);
  // Turns `how` into two flags, reading and writing: SHUT_RD gives true and false, SHUT_WR gives
  // false and true, and SHUT_RDWR gives true twice.
  stream->ShutDown(how != SHUT_WR, how != SHUT_RD);
  return 0;
}

int SimKernel::GetSockOpt(int fd, int level, int name, void* value, socklen_t* size) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  sim::SimObject* object = description->object.get();
  if (!object->IsSocket()) return Fail(ENOTSOCK);
  // `unbound` is set for a socket made by Socket(), even after it has been bound or connected.
  // `connected` is set only when the object itself is a stream end, such as an accepted one.
  auto* unbound = dynamic_cast<sim::UnixSocket*>(object);
  auto* connected = dynamic_cast<sim::SocketEnd*>(object);
  if (level == IPPROTO_TCP) {
    if (connected == nullptr || !connected->tcp) return Fail(EOPNOTSUPP);  // a Unix socket has no TCP options
    if (name != TCP_NODELAY) return Fail(ENOPROTOOPT);
    return PutOption(value, size, int{connected->tcp->noDelay});
  }
  if (level != SOL_SOCKET) return Fail(ENOPROTOOPT);
  switch (name) {
    case SO_TYPE:
      return PutOption(value, size, int{SOCK_STREAM});
    case SO_ACCEPTCONN:
      return PutOption(value, size, int{unbound != nullptr && unbound->listening != nullptr});
    case SO_ERROR:
      // No error is ever left pending here, because Connect gives its outcome directly, even on a
      // non-blocking socket.
      return PutOption(value, size, int{0});
    case SO_PEERCRED: {
      int error = 0;
      // Going through StreamOf lets both sides ask: a client reaches the end inside its
      // UnixSocket, an accepted descriptor is the end itself. Before a connection this fails with
      // ENOTCONN.
      const sim::StreamEnd* stream = StreamOf(fd, error);
      if (stream == nullptr) return Fail(error);
      return PutOption(value, size, static_cast<const sim::SocketEnd*>(stream)->peer);
    }
    case SO_SNDTIMEO: {
      const int64_t micros = unbound != nullptr ? unbound->sendTimeoutMicros : 0;
      // Splits the stored microseconds again: 1,500,000 becomes 1 second and 500,000 microseconds.
      return PutOption(value, size, timeval{micros / 1'000'000, micros % 1'000'000});
    }
    default:
      return Fail(ENOPROTOOPT);
  }
}

int SimKernel::SetSockOpt(int fd, int level, int name, const void* value, socklen_t size) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  if (!description->object->IsSocket()) return Fail(ENOTSOCK);
  if (level == IPPROTO_TCP) {
    auto* connected = dynamic_cast<sim::SocketEnd*>(description->object.get());
    if (connected == nullptr || !connected->tcp) return Fail(EOPNOTSUPP);
    if (name != TCP_NODELAY || size < sizeof(int)) return Fail(name != TCP_NODELAY ? ENOPROTOOPT : EINVAL);
    int on = 0;
    std::memcpy(&on, value, sizeof on);
    connected->tcp->noDelay = on != 0;
    // Held bytes have to go now, since once noDelay is set a later write no longer joins them.
    if (connected->tcp->noDelay) SendHeld(*connected);  // as Linux pushes what waits
    return 0;
  }
  if (level == SOL_SOCKET && name == SO_SNDTIMEO) {
    if (size < sizeof(timeval)) return Fail(EINVAL);
    timeval limit{};
    std::memcpy(&limit, value, sizeof limit);
    if (auto* socket = dynamic_cast<sim::UnixSocket*>(description->object.get())) {
      // Kept in microseconds, so 2 s and 500,000 µs become 2,500,000. Connect reads it for its
      // deadline. An accepted end has no such field, and the call succeeds there without storing
      // anything.
      socket->sendTimeoutMicros = limit.tv_sec * 1'000'000 + limit.tv_usec;
    }
  }
  // Other levels and options are accepted and change nothing, so the program's setup goes on.
  return 0;
}

int SimKernel::GetSockName(int fd, sockaddr* address, socklen_t* size) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  auto* socket = dynamic_cast<sim::UnixSocket*>(description->object.get());
  if (!description->object->IsSocket()) return Fail(ENOTSOCK);
  // Must come before the Unix answer below, because a TCP line is the same SocketEnd type and
  // differs only in having `tcp` set.
  if (auto* connected = dynamic_cast<sim::SocketEnd*>(description->object.get()); connected && connected->tcp) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(23);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::memcpy(address, &local, std::min<socklen_t>(*size, sizeof local));
    *size = sizeof local;
    return 0;
  }
  sockaddr_un named{};
  named.sun_family = AF_UNIX;
  // One byte less than the field is copied into zeroed memory, so the strlen below finds an end
  // even for the longest path.
  if (socket != nullptr) socket->boundPath.copy(named.sun_path, sizeof named.sun_path - 1);
  // The length counts the closing NUL: "/run/a" gives 2 + 6 + 1 = 9. The copy is cut to the
  // caller's buffer but the full length is reported, which is how the caller can tell it was cut.
  const socklen_t full = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(named.sun_path) + 1);
  std::memcpy(address, &named, std::min(*size, full));
  *size = full;
  return 0;
}

ssize_t SimKernel::Send(int fd, const void* buffer, size_t count, int flags) {
  // An iovec has no const form, hence the casts. SendMsg only reads through it. The zeroed message
  // has no control length, so no descriptors are looked for.
  const iovec data{const_cast<void*>(buffer), count};
  msghdr message{};
  message.msg_iov = const_cast<iovec*>(&data);
  message.msg_iovlen = 1;
  return SendMsg(fd, &message, flags);
}

ssize_t SimKernel::Recv(int fd, void* buffer, size_t count, int flags) {
  // The message has no room for control data, so descriptors that arrive with these bytes are
  // taken from the channel and dropped, as InstallPassed finds no place for them.
  iovec data{buffer, count};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  return RecvMsg(fd, &message, flags);
}

ssize_t SimKernel::SendMsg(int fd, const msghdr* message, int flags) {
  Called();
  int error = 0;
  sim::Description* description = Described(fd);
  sim::StreamEnd* stream = StreamOf(fd, error);
  if (stream == nullptr) return Fail(error == ENOTCONN ? EPIPE : error);
  std::string bytes;
  for (size_t i = 0; i < message->msg_iovlen; ++i) {
    bytes.append(static_cast<const char*>(message->msg_iov[i].iov_base), message->msg_iov[i].iov_len);
  }
  // All descriptors are looked up before any byte moves, so a bad one fails the whole call with
  // nothing sent.
  std::vector<sim::DescriptionPtr> passed;
  for (cmsghdr* header = message->msg_controllen > 0 ? CMSG_FIRSTHDR(message) : nullptr; header != nullptr;
       header = CMSG_NXTHDR(const_cast<msghdr*>(message), header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) return Fail(EINVAL);
    // cmsg_len counts its own header. On a 64-bit system CMSG_LEN(0) is 16, so a length of 24
    // holds two descriptors.
    for (size_t i = 0; i < (header->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i) {
      int each = -1;
      std::memcpy(&each, CMSG_DATA(header) + i * sizeof(int), sizeof each);
      if (Described(each) == nullptr) return Fail(EBADF);
      // The open description is passed, not the number. The receiver can still use it after the
      // sender closes its own descriptor, and both share status flags.
      passed.push_back(Current().fds[each].description);
    }
  }
  const bool nonBlocking = (flags & MSG_DONTWAIT) != 0 || (description->flags & O_NONBLOCK) != 0;
  const ssize_t sent = Transfer(
      *description, nonBlocking,
      [&](size_t part) -> ssize_t {
        // Descriptors are attached only once the channel has room, so they travel with bytes and
        // an attempt that must wait leaves them for the next. Clearing after the move makes the
        // list surely empty, so they are attached once.
        if (!passed.empty() && stream->Out() != nullptr && stream->Out()->Room() > 0) {
          stream->Out()->Attach(std::move(passed));
          passed.clear();
        }
        return SendOn(description->object, {bytes.data(), part});
      },
      bytes.size());
  // The signal comes first and Result last, so errno is set to EPIPE after the signal has been
  // raised.
  if (sent == -EPIPE && (flags & MSG_NOSIGNAL) == 0) RaiseNow(SIGPIPE);
  return Result(sent);
}

ssize_t SimKernel::RecvMsg(int fd, msghdr* message, int flags) {
  Called();
  int error = 0;
  sim::Description* description = Described(fd);
  sim::StreamEnd* stream = StreamOf(fd, error);
  if (stream == nullptr) return Fail(error);
  size_t room = 0;
  for (size_t i = 0; i < message->msg_iovlen; ++i) room += message->msg_iov[i].iov_len;
  // One buffer as large as all the pieces together lets a single transfer serve them. The bytes
  // are then dealt out in order.
  std::string bytes(room, '\0');
  const bool nonBlocking = (flags & MSG_DONTWAIT) != 0 || (description->flags & O_NONBLOCK) != 0;
  const ssize_t count = Transfer(
      *description, nonBlocking, [&](size_t part) { return ReceiveOn(description->object, {bytes.data(), part}); },
      room);
  if (count < 0) return Result(count);
  size_t at = 0;
  for (size_t i = 0; i < message->msg_iovlen && at < static_cast<size_t>(count); ++i) {
    // With pieces of 4 and 8 bytes and a count of 6, the first takes 4 and the second 2. Pieces
    // beyond the count are left untouched.
    const size_t part = std::min(message->msg_iov[i].iov_len, static_cast<size_t>(count) - at);
    std::memcpy(message->msg_iov[i].iov_base, bytes.data() + at, part);
    at += part;
  }
  std::vector<sim::DescriptionPtr> passed;
  if (stream->In() != nullptr) passed = stream->In()->TakePassed();
  // Called even when nothing was passed, because it also sets msg_flags and msg_controllen, which
  // would otherwise keep the caller's input values.
  InstallPassed(std::move(passed), *message, (flags & MSG_CMSG_CLOEXEC) != 0);
  return count;
}

// Descriptors that came with a read, installed and named in its control
// message, as many as it has room for (MSG_CTRUNC when not all fit).
void SimKernel::InstallPassed(std::vector<sim::DescriptionPtr> passed, msghdr& message, bool closeOnExec) {
  // The test keeps the unsigned subtraction from wrapping when the buffer is smaller than a
  // header. With a 16-byte header, a control length of 24 has room for two.
  const size_t fits = message.msg_controllen < CMSG_LEN(0) ? 0 : (message.msg_controllen - CMSG_LEN(0)) / sizeof(int);
  message.msg_flags = passed.size() > fits ? MSG_CTRUNC : 0;
  if (passed.empty() || fits == 0) {
    message.msg_controllen = 0;
    return;
  }
  // Descriptions beyond the room are released here and never get a number in the receiver.
  passed.resize(std::min(passed.size(), fits));
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  // cmsg_len leaves out the padding at the end, while msg_controllen below includes it. For three
  // descriptors on a 64-bit system that is 28 and 32.
  header->cmsg_len = CMSG_LEN(passed.size() * sizeof(int));
  for (size_t i = 0; i < passed.size(); ++i) {
    const int installed = Install(passed[i], closeOnExec);
    std::memcpy(CMSG_DATA(header) + i * sizeof(int), &installed, sizeof installed);
  }
  message.msg_controllen = CMSG_SPACE(passed.size() * sizeof(int));
}

// --- TCP ---------------------------------------------------------------------------

ssize_t SimKernel::SendOn(const sim::ObjectPtr& object, std::span<const char> bytes) {
  auto* socket = dynamic_cast<sim::SocketEnd*>(object.get());
  if (socket == nullptr || !socket->tcp) return object->Write(bytes);
  sim::TcpSending& tcp = *socket->tcp;
  // Nagle's rule: while an earlier segment awaits its acknowledgement, small writes are gathered.
  // They go out when that time is up, when the far end sends something, or when enough has
  // gathered for a full segment. TCP_NODELAY turns this off.
  const bool unacknowledged = !tcp.noDelay && world_.Now() < tcp.unacknowledgedUntil;
  if (unacknowledged && bytes.size() + tcp.held.size() < sim::TcpSending::kSegment) {
    // Holding bytes does not go through Write, so a far end that has gone must be noticed here.
    if (socket->Out()->ReadersGone()) return -EPIPE;
    // Held bytes have a claim on the channel already: with room for 100 and 30 held, only 70 more
    // are taken. Without this the caller would be told that bytes were sent which then don't fit.
    const size_t room = socket->Out()->Room() > tcp.held.size() ? socket->Out()->Room() - tcp.held.size() : 0;
    const size_t count = std::min(room, bytes.size());
    if (count == 0) return -EAGAIN;
    // One timer serves everything held, so only the first held bytes set it. It keeps a weak
    // reference, so it does not keep a closed socket alive, and if the bytes went earlier it finds
    // nothing to send.
    if (tcp.held.empty()) {
      world_.At(tcp.unacknowledgedUntil, [this, weak = std::weak_ptr<sim::SimObject>(object)] {
        if (const sim::ObjectPtr held = weak.lock()) SendHeld(static_cast<sim::SocketEnd&>(*held));
      });
    }
    tcp.held.append(bytes.data(), count);
    return static_cast<ssize_t>(count);
  }
  // What was held is older and must go before the new bytes, or the stream would be out of order.
  SendHeld(*socket);
  const ssize_t sent = socket->Write(bytes);
  if (sent > 0) tcp.unacknowledgedUntil = world_.Now() + sim::TcpSending::kDelayedAckMicros;
  return sent;
}

// The held segment goes once the one before is acknowledged.
void SimKernel::SendHeld(sim::SocketEnd& socket) {
  sim::TcpSending& tcp = *socket.tcp;
  // Leaving early also leaves the acknowledgement time alone, so a call with nothing held starts
  // no new delay.
  if (tcp.held.empty()) return;
  const ssize_t sent = socket.Write(tcp.held);
  // The call that gave these bytes has already returned success, so a failed write has no one to
  // report to and the bytes are dropped. A short write keeps the rest.
  tcp.held.erase(0, sent > 0 ? static_cast<size_t>(sent) : tcp.held.size());
  tcp.unacknowledgedUntil = world_.Now() + sim::TcpSending::kDelayedAckMicros;
}

// What the far end sends carries its acknowledgement of what it was sent.
ssize_t SimKernel::ReceiveOn(const sim::ObjectPtr& object, std::span<char> into) {
  const ssize_t count = object->Read(into);
  auto* socket = dynamic_cast<sim::SocketEnd*>(object.get());
  if (count > 0 && socket != nullptr && socket->tcp) {
    // Zero means nothing is outstanding. It is cleared before SendHeld, which may send a segment
    // and start a new delay. The other way round that delay would be lost.
    socket->tcp->unacknowledgedUntil = 0;
    SendHeld(*socket);
  }
  return count;
}

std::shared_ptr<sim::SocketEnd> SimKernel::GiveTcpSocket(int fd, ucred world) {
  std::shared_ptr<sim::SocketEnd> far = GiveSocketPair(fd, world);
  auto* near = static_cast<sim::SocketEnd*>(ObjectOf(fd));
  // Only the program's end gets TCP state. The world's end has none, so only what the program
  // sends is ever held back.
  near->tcp.emplace();
  near->peer = {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};  // TCP tells no peer's credentials
  return far;
}

// --- the world's sockets ---------------------------------------------------------

std::shared_ptr<sim::Listener> SimKernel::ListenAt(const std::string& path, ucred owner, int backlog) {
  const size_t slash = path.rfind('/');
  files_.MakeFolder(path.substr(0, slash == std::string::npos ? 0 : slash));
  // The world replaces whatever has the name, where the program's own Bind would get EADDRINUSE.
  files_.Remove(path);
  const auto walked = files_.Walk(files_.Root(), path, false);
  // The folder was just made, so the walk is expected to give a place. If it gave an error
  // instead, std::get would throw.
  const sim::NodePtr node = files_.Make(std::get<sim::Place>(walked), S_IFSOCK | 0777);
  node->identity.uid = owner.uid;
  node->identity.gid = owner.gid;
  auto listener = std::make_shared<sim::Listener>(owner, backlog);
  // The node does not own the listener. The caller must keep the returned pointer, or later
  // connections are refused.
  node->listener = listener;
  return listener;
}

// The world's counterpart of Connect, which never waits: a missing path, a node without a living
// listener and a full queue all give null. The server end stays queued until the listener's side
// accepts it.
std::shared_ptr<sim::SocketEnd> SimKernel::ConnectTo(const std::string& path, ucred client) {
  const sim::NodePtr node = files_.Find(path);
  const std::shared_ptr<sim::Listener> listener = node ? node->listener.lock() : nullptr;
  if (!listener || listener->Full()) return nullptr;
  sim::Connection connection = sim::Connect(client, listener->Owner(), capacity_);
  listener->Queue(connection.server);
  return connection.client;
}

}  // namespace vorn
