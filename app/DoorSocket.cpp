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

// The socket node the walk of `path` by `checked` reaches, held by an
// O_PATH descriptor, and how it stood as held; -1, and why, when it is none.
int WalkedSocket(const std::string& path, Checked checked, WalkedPlace& place, struct stat& found, std::string& why) {
  if (const auto refused = WalkToPlace(path, {.lastLink = LastLink::kRefused, .checked = checked}, place)) {
    why = *refused;
    return -1;
  }
  BeforeWalkStep();
  const int node = place.Folder() < 0 ? -1 : ::openat(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (node < 0) {
    why = errno == ENOENT ? std::strerror(ENOENT) : path + " is not a socket";
    return -1;
  }
  BeforeWalkStep();
  if (::fstat(node, &found) == 0 && S_ISSOCK(found.st_mode)) return node;
  why = path + " is not a socket";
  ::close(node);
  return -1;
}

// The socket node the walk of `path` reaches, checked as held: a socket no
// other user owns. Connecting through the descriptor reaches exactly that
// node, whatever its name has become. -1, and why, otherwise.
int WalkedSocketNode(const std::string& path, std::string& why) {
  WalkedPlace place;
  struct stat found {};
  const int node = WalkedSocket(path, Checked::kEveryComponent, place, found, why);
  if (node < 0) return -1;
  const std::optional<std::string> unsafe = WhyComponentUnsafe(place.Shown(), found);
  if (!unsafe) return node;
  why = *unsafe;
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

std::optional<uid_t> OtherUsersSocket(const std::string& path) {
  WalkedPlace place;
  struct stat found {};
  std::string why;
  const int node = WalkedSocket(path, Checked::kLinksOnly, place, found, why);
  if (node < 0) return std::nullopt;
  ::close(node);
  if (TrustedOwner(found.st_uid)) return std::nullopt;
  return found.st_uid;
}

std::string NodeSocketPath(const std::string& folder, const std::string& node) {
  return folder + (folder.ends_with('/') ? "" : "/") + NodeSocketName(node);
}

}  // namespace vorn
