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
std::optional<uid_t> PeerUser(Kernel& kernel, int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (kernel.GetSockOpt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return peer.uid;
}

bool PeerTrusted(Kernel& kernel, int fd, std::string& why) {
  const auto peer = PeerUser(kernel, fd);
  if (!peer) {
    why = std::strerror(errno);
    return false;
  }
  if (TrustedOwner(kernel, *peer)) return true;
  why = "the process answering runs as another user (uid " + std::to_string(*peer) + ")";
  return false;
}

// The socket node the walk of `path` by `checked` reaches, held by an
// O_PATH descriptor, and how it stood as held; -1, and why, when it is none.
int WalkedSocket(Kernel& kernel, const std::string& path, Checked checked, WalkedPlace& place, struct stat& found,
                 std::string& why) {
  if (const auto refused = WalkToPlace(kernel, path, {.lastLink = LastLink::kRefused, .checked = checked}, place)) {
    why = *refused;
    return -1;
  }
  BeforeWalkStep();
  const int node =
      place.Folder() < 0 ? -1 : kernel.OpenAt(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (node < 0) {
    why = errno == ENOENT ? std::strerror(ENOENT) : path + " is not a socket";
    return -1;
  }
  BeforeWalkStep();
  if (kernel.Fstat(node, &found) == 0 && S_ISSOCK(found.st_mode)) return node;
  why = path + " is not a socket";
  kernel.Close(node);
  return -1;
}

// The socket node the walk of `path` reaches, checked as held: a socket no
// other user owns. Connecting through the descriptor reaches exactly that
// node, whatever its name has become. -1, and why, otherwise.
int WalkedSocketNode(Kernel& kernel, const std::string& path, std::string& why) {
  WalkedPlace place;
  struct stat found {};
  const int node = WalkedSocket(kernel, path, Checked::kEveryComponent, place, found, why);
  if (node < 0) return -1;
  const std::optional<std::string> unsafe = WhyComponentUnsafe(kernel, place.Shown(), found);
  if (!unsafe) return node;
  why = *unsafe;
  kernel.Close(node);
  return -1;
}

}  // namespace

bool DoorMayHave(Kernel& kernel, int socket, int descriptor) {
  const auto peer = PeerUser(kernel, socket);
  struct stat file {};
  if (!peer || kernel.Fstat(descriptor, &file) != 0) return false;
  return *peer == 0 || *peer == file.st_uid;
}

int ConnectToDoor(Kernel& kernel, const std::string& path, DoorRefusal& refusal) {
  refusal = {};
  const int node = WalkedSocketNode(kernel, path, refusal.why);
  if (node < 0) return -1;
  const auto address = path.size() < sizeof(sockaddr_un{}.sun_path) ? UnixSocketAddress(ThroughDescriptor(node)) : std::nullopt;
  BeforeWalkStep();
  const int fd = address ? kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (!address || fd < 0 || !ConnectWithin(kernel, fd, *address, kDoorAnswerMicros)) {
    const int error = address ? errno : ENAMETOOLONG;
    refusal.why = error == ETIMEDOUT ? kNoAnswer : std::strerror(error);
    refusal.stale = error == ECONNREFUSED;
    if (fd >= 0) kernel.Close(fd);
    kernel.Close(node);
    return -1;
  }
  kernel.Close(node);
  if (!PeerTrusted(kernel, fd, refusal.why)) {
    kernel.Close(fd);
    return -1;
  }
  return fd;
}

std::optional<uid_t> OtherUsersSocket(Kernel& kernel, const std::string& path) {
  WalkedPlace place;
  struct stat found {};
  std::string why;
  const int node = WalkedSocket(kernel, path, Checked::kLinksOnly, place, found, why);
  if (node < 0) return std::nullopt;
  kernel.Close(node);
  if (TrustedOwner(kernel, found.st_uid)) return std::nullopt;
  return found.st_uid;
}

// Adds a slash only when the folder lacks one.
std::string NodeSocketPath(const std::string& folder, const std::string& node) {
  return folder + (folder.ends_with('/') ? "" : "/") + NodeSocketName(node);
}

}  // namespace vorn
