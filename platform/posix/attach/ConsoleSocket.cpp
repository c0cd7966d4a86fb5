#include "platform/posix/attach/ConsoleSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/PathSafety.h"
#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

constexpr int kBacklog = 8;
constexpr mode_t kFolderMode = 0700;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the missing folders of `folder`, each owner-only. Only called once
// the walk found the folders that exist safe, so what it makes is safe too.
bool MakeFolders(const std::string& folder, std::string& refusal) {
  struct stat found {};
  if (::stat(folder.c_str(), &found) == 0) return true;
  if (errno != ENOENT || !MakeFolders(FolderOf(folder), refusal)) {
    if (refusal.empty()) refusal = folder + ": " + std::strerror(errno);
    return false;
  }
  if (::mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    refusal = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Nobody else may add anything beside the socket, sticky folder or not.
bool FolderIsOurs(const std::string& folder, std::string& refusal) {
  struct stat found {};
  if (::stat(folder.c_str(), &found) != 0 || !S_ISDIR(found.st_mode)) {
    refusal = folder + " is not a folder";
  } else if ((found.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    refusal = folder + " is " + WritableByWhom(found.st_mode);
  }
  return refusal.empty();
}

// Every component of the path, the socket's own place included, is one only
// root and this user can change.
bool NobodyElseRedirects(const std::string& path, std::string& refusal) {
  if (const auto why = WhyOthersCanRedirect(path, LastLink::kRefused)) refusal = *why;
  return refusal.empty();
}

// What stands in the socket's place may only be a socket nobody listens on,
// which is removed.
bool PlaceIsFree(const std::string& path, std::string& refusal) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) {
    if (errno == ENOENT) return true;
    refusal = path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISSOCK(found.st_mode)) {
    refusal = path + " is not a socket";
    return false;
  }
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) {
    refusal = "no socket to try " + path + " with: " + std::strerror(errno);
    return false;
  }
  const sockaddr_un address = *UnixSocketAddress(path);
  const int answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int why = errno;
  ::close(probe);
  if (answered == 0) {
    refusal = "another door listens on " + path;
  } else if (why != ECONNREFUSED) {
    refusal = path + ": " + std::strerror(why);
  } else if (::unlink(path.c_str()) != 0) {  // a stale socket of a door that is gone
    refusal = "cannot remove the stale " + path + ": " + std::strerror(errno);
  }
  return refusal.empty();
}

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

bool ConsoleSocket::Open(const std::string& path, std::string& refusal) {
  Close();
  refusal.clear();
  const std::optional<sockaddr_un> address = UnixSocketAddress(path);
  if (!address) {
    refusal = "the path must have 1 to " + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " characters";
    return false;
  }
  const std::string folder = FolderOf(path);
  if (!NobodyElseRedirects(path, refusal) || !MakeFolders(folder, refusal) || !NobodyElseRedirects(path, refusal) ||
      !FolderIsOurs(folder, refusal) || !PlaceIsFree(path, refusal)) {
    return false;
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const mode_t oldMask = ::umask(0177);  // owner-only from the moment it exists
  const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  ::umask(oldMask);
  struct stat made {};
  if (!bound || ::lstat(path.c_str(), &made) != 0 || ::listen(fd, kBacklog) != 0) {
    refusal = path + ": " + std::strerror(errno);
    if (bound) ::unlink(path.c_str());
    if (fd >= 0) ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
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
  if (::lstat(path_.c_str(), &found) == 0 && found.st_dev == device_ && found.st_ino == inode_) ::unlink(path_.c_str());
  ForgetSocketForEmergency();
}

}  // namespace vorn
