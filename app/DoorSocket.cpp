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

}  // namespace

bool DoorMayHave(int socket, int descriptor) {
  const auto peer = PeerUser(socket);
  struct stat file {};
  if (!peer || ::fstat(descriptor, &file) != 0) return false;
  return *peer == 0 || *peer == file.st_uid;
}

int ConnectToDoor(const std::string& path, DoorRefusal& refusal) {
  refusal = {};
  WalkedPlace place;  // connected through, so the socket checked is the one reached
  if (const auto why = WalkToPlace(path, {.lastLink = LastLink::kRefused}, place)) {
    refusal.why = *why;
    return -1;
  }
  struct stat found {};
  if (place.Folder() < 0 || ::fstatat(place.Folder(), place.Name().c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(found.st_mode)) {
    refusal.why = errno == ENOENT ? std::strerror(ENOENT) : path + " is not a socket";
    return -1;
  }
  const auto address = path.size() < sizeof(sockaddr_un{}.sun_path) ? UnixSocketAddress(place.ThroughFolder()) : std::nullopt;
  const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  if (!address || fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    const int error = address ? errno : ENAMETOOLONG;
    refusal.why = std::strerror(error);
    refusal.stale = error == ECONNREFUSED;
    if (fd >= 0) ::close(fd);
    return -1;
  }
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
