#include "platform/posix/attach/ConsoleSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/PathSafety.h"
#include "platform/PathWalk.h"
#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

constexpr int kBacklog = 8;

// The socket's own folder: nobody else may add anything beside the socket,
// sticky folder or not.
bool FolderIsOurs(Kernel& kernel, const WalkedPlace& place, std::string& refusal) {
  struct stat found {};
  BeforeWalkStep();
  if (kernel.Fstat(place.Folder(), &found) != 0 || !S_ISDIR(found.st_mode)) {
    refusal = place.FolderShown() + " is not a folder";
  } else if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = place.FolderShown() + " is " + WritableByWhom(found.st_mode);
  }
  return refusal.empty();
}

// The socket held at `node` is removed when nobody listens on it (its door
// is gone); one a live door answers on, or one that cannot be tried, is
// refused. The folder is ours alone, so the name removed is the one tried.
void RemoveIfStale(Kernel& kernel, const WalkedPlace& place, int node, std::string& refusal) {
  const std::string shown = place.Shown();
  const int probe = kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    refusal = "no socket to try " + shown + " with: " + std::strerror(errno);
    return;
  }
  const sockaddr_un address = *UnixSocketAddress(ThroughDescriptor(node));
  BeforeWalkStep();
  const int answered = kernel.Connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int why = errno;
  kernel.Close(probe);
  if (answered == 0) {
    refusal = "another door listens on " + shown;
  } else if (why != ECONNREFUSED) {
    refusal = shown + ": " + std::strerror(why);
  } else if (BeforeWalkStep(), kernel.UnlinkAt(place.Folder(), place.Name().c_str(), 0) != 0) {
    refusal = "cannot remove the stale " + shown + ": " + std::strerror(errno);
  }
}

// What stands in the socket's place may only be a socket nobody listens on,
// held by descriptor while it is looked at and tried.
bool PlaceIsFree(Kernel& kernel, const WalkedPlace& place, std::string& refusal) {
  BeforeWalkStep();
  const int node = kernel.OpenAt(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (node < 0) {
    if (errno == ENOENT) return true;
    refusal = place.Shown() + ": " + std::strerror(errno);
    return false;
  }
  struct stat found {};
  BeforeWalkStep();
  if (kernel.Fstat(node, &found) != 0 || !S_ISSOCK(found.st_mode)) {
    refusal = place.Shown() + " is not a socket";
  } else {
    RemoveIfStale(kernel, place, node, refusal);
  }
  kernel.Close(node);
  return refusal.empty();
}

// Binds owner-only from the moment the socket exists, through the checked
// folder; -1 on failure (errno set).
int BoundSocket(Kernel& kernel, const WalkedPlace& place) {
  const std::optional<sockaddr_un> address = UnixSocketAddress(place.ThroughFolder());
  if (!address) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const mode_t oldMask = kernel.Umask(0177);
  BeforeWalkStep();
  const bool bound = fd >= 0 && kernel.Bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  kernel.Umask(oldMask);
  if (bound || fd < 0) return fd;
  const int error = errno;
  kernel.Close(fd);
  errno = error;
  return -1;
}

// The node the bind made: a socket of this user's.
bool MadeNodeIsOurs(Kernel& kernel, const WalkedPlace& place, struct stat& made) {
  BeforeWalkStep();
  return kernel.FstatAt(place.Folder(), place.Name().c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISSOCK(made.st_mode) && made.st_uid == kernel.GetEuid();
}

constexpr WalkRules kSocketRules{.lastLink = LastLink::kRefused, .checked = Checked::kEveryComponent,
                                 .makeFolders = true};

bool PeerAllowed(Kernel& kernel, int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return kernel.GetSockOpt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && TrustedOwner(kernel, peer.uid);
}

}  // namespace

// The node is outside input: only its number goes into the path.
std::string NodeSocketName(TextView node) {
  const size_t first = node.find_first_not_of(' ');
  const size_t last = node.find_last_not_of(' ');
  const TextView digits = first == TextView::npos ? TextView() : node.substr(first, last - first + 1);
  // Nine digits reach 999999999, which fits an int, so stoi cannot overflow. " 007 " gives node7;
  // "", "-1" and "1/2" give node0.
  const bool number = !digits.empty() && digits.size() <= kLongestNodeNumber &&
                      digits.find_first_not_of("0123456789") == TextView::npos;
  return std::string(kNodeSocketPrefix) + (number ? std::to_string(std::stoi(std::string(digits))) : "0");
}

std::string ConsoleSocketPath(Kernel& kernel, const std::string& setting, TextView node) {
  struct stat found {};
  const bool folder = (!setting.empty() && setting.back() == '/') ||
                      (kernel.Stat(setting.c_str(), &found) == 0 && S_ISDIR(found.st_mode));
  if (!folder) return setting;
  return (setting.back() == '/' ? setting : setting + "/") + NodeSocketName(node);
}

std::optional<sockaddr_un> UnixSocketAddress(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Every component of the path, the socket's own place included, is one
// only root and this user can change; missing folders are made owner-only
// inside folders that passed. From the walk on, everything is done through
// the checked folder's descriptor.
bool ConsoleSocket::Open(const std::string& path, std::string& refusal) {
  Close();
  refusal.clear();
  if (!UnixSocketAddress(path)) {
    refusal = "the path must have 1 to " + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " characters";
    return false;
  }
  WalkedPlace place;
  if (const auto why = WalkToPlace(kernel_, path, kSocketRules, place)) refusal = *why;
  if (!refusal.empty() || !FolderIsOurs(kernel_, place, refusal) || !PlaceIsFree(kernel_, place, refusal)) return false;
  const int fd = BoundSocket(kernel_, place);
  struct stat made {};
  const bool ours = fd >= 0 && MadeNodeIsOurs(kernel_, place, made);
  if (!ours || kernel_.Listen(fd, kBacklog) != 0) {
    refusal = place.Shown() + ": " + (fd < 0 || ours ? std::strerror(errno) : "not the socket bound there");
    if (ours) kernel_.UnlinkAt(place.Folder(), place.Name().c_str(), 0);
    if (fd >= 0) kernel_.Close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  place_ = std::move(place);
  device_ = made.st_dev;
  inode_ = made.st_ino;
  RememberSocketForEmergency(kernel_, path_);
  return true;
}

int ConsoleSocket::Accept() {
  while (fd_ >= 0) {
    const int connection = kernel_.Accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (PeerAllowed(kernel_, connection)) return connection;
    kernel_.Close(connection);
  }
  return -1;
}

void ConsoleSocket::Close() {
  if (fd_ < 0) return;
  kernel_.Close(fd_);
  fd_ = -1;
  struct stat found {};
  if (kernel_.FstatAt(place_.Folder(), place_.Name().c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
      found.st_dev == device_ && found.st_ino == inode_) {
    kernel_.UnlinkAt(place_.Folder(), place_.Name().c_str(), 0);
  }
  place_ = WalkedPlace();
  ForgetSocketForEmergency();
}

}  // namespace vorn
