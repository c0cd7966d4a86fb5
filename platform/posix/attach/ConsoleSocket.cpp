#include "platform/posix/attach/ConsoleSocket.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/PathSafety.h"
#include "platform/PathWalk.h"
#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

constexpr int kBacklog = 8;

// The socket's own folder: nobody else may add anything beside the socket,
// sticky folder or not.
bool FolderIsOurs(const WalkedPlace& place, std::string& refusal) {
  struct stat found {};
  BeforeWalkStep();
  if (::fstat(place.Folder(), &found) != 0 || !S_ISDIR(found.st_mode)) {
    refusal = place.FolderShown() + " is not a folder";
  } else if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = place.FolderShown() + " is " + WritableByWhom(found.st_mode);
  }
  return refusal.empty();
}

// The socket held at `node` is removed when nobody listens on it (its door
// is gone); one a live door answers on, or one that cannot be tried, is
// refused. The folder is ours alone, so the name removed is the one tried.
void RemoveIfStale(const WalkedPlace& place, int node, std::string& refusal) {
  const std::string shown = place.Shown();
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    refusal = "no socket to try " + shown + " with: " + std::strerror(errno);
    return;
  }
  const sockaddr_un address = *UnixSocketAddress(ThroughDescriptor(node));
  BeforeWalkStep();
  const int answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int why = errno;
  ::close(probe);
  if (answered == 0) {
    refusal = "another door listens on " + shown;
  } else if (why != ECONNREFUSED) {
    refusal = shown + ": " + std::strerror(why);
  } else if (BeforeWalkStep(), ::unlinkat(place.Folder(), place.Name().c_str(), 0) != 0) {
    refusal = "cannot remove the stale " + shown + ": " + std::strerror(errno);
  }
}

// What stands in the socket's place may only be a socket nobody listens on,
// held by descriptor while it is looked at and tried.
bool PlaceIsFree(const WalkedPlace& place, std::string& refusal) {
  BeforeWalkStep();
  const int node = ::openat(place.Folder(), place.Name().c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (node < 0) {
    if (errno == ENOENT) return true;
    refusal = place.Shown() + ": " + std::strerror(errno);
    return false;
  }
  struct stat found {};
  BeforeWalkStep();
  if (::fstat(node, &found) != 0 || !S_ISSOCK(found.st_mode)) {
    refusal = place.Shown() + " is not a socket";
  } else {
    RemoveIfStale(place, node, refusal);
  }
  ::close(node);
  return refusal.empty();
}

// Binds owner-only from the moment the socket exists, through the checked
// folder; -1 on failure (errno set).
int BoundSocket(const WalkedPlace& place) {
  const std::optional<sockaddr_un> address = UnixSocketAddress(place.ThroughFolder());
  if (!address) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const mode_t oldMask = ::umask(0177);
  BeforeWalkStep();
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  ::umask(oldMask);
  if (bound || fd < 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

// The node the bind made: a socket of this user's.
bool MadeNodeIsOurs(const WalkedPlace& place, struct stat& made) {
  BeforeWalkStep();
  return ::fstatat(place.Folder(), place.Name().c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(made.st_mode) &&
         made.st_uid == ::geteuid();
}

constexpr WalkRules kSocketRules{.lastLink = LastLink::kRefused, .checked = Checked::kEveryComponent,
                                 .makeFolders = true};

bool PeerAllowed(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && TrustedOwner(peer.uid);
}

}  // namespace

// The node is outside input: only its number goes into the path.
std::string NodeSocketName(TextView node) {
  const size_t first = node.find_first_not_of(' ');
  const size_t last = node.find_last_not_of(' ');
  const TextView digits = first == TextView::npos ? TextView() : node.substr(first, last - first + 1);
  const bool number = !digits.empty() && digits.size() <= kLongestNodeNumber &&
                      digits.find_first_not_of("0123456789") == TextView::npos;
  return std::string(kNodeSocketPrefix) + (number ? std::to_string(std::stoi(std::string(digits))) : "0");
}

std::string ConsoleSocketPath(const std::string& setting, TextView node) {
  struct stat found {};
  const bool folder = (!setting.empty() && setting.back() == '/') ||
                      (::stat(setting.c_str(), &found) == 0 && S_ISDIR(found.st_mode));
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
  if (const auto why = WalkToPlace(path, kSocketRules, place)) refusal = *why;
  if (!refusal.empty() || !FolderIsOurs(place, refusal) || !PlaceIsFree(place, refusal)) return false;
  const int fd = BoundSocket(place);
  struct stat made {};
  const bool ours = fd >= 0 && MadeNodeIsOurs(place, made);
  if (!ours || ::listen(fd, kBacklog) != 0) {
    refusal = place.Shown() + ": " + (fd < 0 || ours ? std::strerror(errno) : "not the socket bound there");
    if (ours) ::unlinkat(place.Folder(), place.Name().c_str(), 0);
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  place_ = std::move(place);
  device_ = made.st_dev;
  inode_ = made.st_ino;
  RememberSocketForEmergency(path_);
  return true;
}

int ConsoleSocket::Accept() {
  while (fd_ >= 0) {
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (PeerAllowed(connection)) return connection;
    ::close(connection);
  }
  return -1;
}

void ConsoleSocket::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  struct stat found {};
  if (::fstatat(place_.Folder(), place_.Name().c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && found.st_dev == device_ &&
      found.st_ino == inode_) {
    ::unlinkat(place_.Folder(), place_.Name().c_str(), 0);
  }
  place_ = WalkedPlace();
  ForgetSocketForEmergency();
}

}  // namespace vorn
