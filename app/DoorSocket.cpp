#include "app/DoorSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/PathSafety.h"
#include "platform/PathWalk.h"
#include "platform/posix/attach/ConnectWithin.h"
#include "platform/posix/attach/ConsoleSocket.h"

namespace vorn {
namespace {

// The user the process at the socket's other end runs as; none (errno set) when it cannot be told.
std::optional<uid_t> PeerUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
}

bool PeerTrusted(int fd, std::string& why) {
  const auto peer = PeerUser(fd);
  if (!peer) {
    why = std::strerror(errno);
    return false;
  }
  if (TrustedOwner(*peer)) return true;
  why = "the process answering runs as another user (uid " + std::to_string(*peer) + ")";
  return false;
}

// The socket node the walk of `path` reaches, held by an O_PATH descriptor
// and checked as held: a socket no other user owns. Connecting through the
// descriptor reaches exactly that node, whatever its name has become. -1,
// and why, otherwise.
int WalkedSocketNode(const std::string& path, std::string& why) {
  WalkedPlace place;
  if (const auto refused = WalkToPlace(path, {.lastLink = LastLink::kRefused}, place)) {
    why = *refused;
    return -1;
  }
  BeforeWalkStep();
  const int node = place.Folder() < 0 ? -1 : ::openat(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (node < 0) {
    why = errno == ENOENT ? std::strerror(ENOENT) : path + " is not a socket";
    return -1;
  }
  struct stat found {};
  BeforeWalkStep();
  const bool socket = ::fstat(node, &found) == 0 && S_ISSOCK(found.st_mode);
  const std::optional<std::string> unsafe = socket ? WhyComponentUnsafe(place.Shown(), found) : std::nullopt;
  if (socket && !unsafe) return node;
  why = unsafe ? *unsafe : path + " is not a socket";
  ::close(node);
  return -1;
}

}  // namespace

bool DoorMayHave(int socket, int descriptor) {
  const auto peer = PeerUser(socket);
  struct stat file {};
  if (!peer || ::fstat(descriptor, &file) != 0) return false;
  return *peer == 0 || *peer == file.st_uid;
}

int ConnectToDoor(const std::string& path, DoorRefusal& refusal) {
  refusal = {};
  const int node = WalkedSocketNode(path, refusal.why);
  if (node < 0) return -1;
  const auto address = path.size() < sizeof(sockaddr_un{}.sun_path) ? UnixSocketAddress(ThroughDescriptor(node)) : std::nullopt;
  BeforeWalkStep();
  const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (!address || fd < 0 || !ConnectWithin(fd, *address, kDoorAnswerMicros)) {
    const int error = address ? errno : ENAMETOOLONG;
    refusal.why = error == ETIMEDOUT ? kNoAnswer : std::strerror(error);
    refusal.stale = error == ECONNREFUSED;
    if (fd >= 0) ::close(fd);
    ::close(node);
    return -1;
  }
  ::close(node);
  if (!PeerTrusted(fd, refusal.why)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string NodeSocketPath(const std::string& folder, const std::string& node) {
  return folder + (folder.ends_with('/') ? "" : "/") + NodeSocketName(node);
}

}  // namespace vorn
