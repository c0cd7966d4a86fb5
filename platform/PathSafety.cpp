#include "platform/PathSafety.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>

namespace vorn {
namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMostLinks = 40;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

void PushComponents(const std::string& path, std::deque<std::string>& rest) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  rest.insert(rest.begin(), parts.begin(), parts.end());
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string OwnerWords(const struct stat& found) {
  return "belongs to another user (uid " + std::to_string(found.st_uid) + ")";
}

// What makes one existing component unsafe, if anything. A sticky folder
// lets others add entries but not remove or rename ours, whose owners the
// walk then checks.
std::optional<std::string> WhyUnsafe(const std::string& at, const struct stat& found) {
  if (!TrustedOwner(found.st_uid)) return at + " " + OwnerWords(found);
  if (S_ISLNK(found.st_mode)) return std::nullopt;
  const bool othersWrite = (found.st_mode & kWritableByOthers) != 0;
  if (S_ISDIR(found.st_mode) ? othersWrite && (found.st_mode & S_ISVTX) == 0 : othersWrite) {
    return at + " is " + WritableByWhom(found.st_mode);
  }
  return std::nullopt;
}

std::optional<std::string> LinkTarget(const std::string& at, std::string& target) {
  char bytes[PATH_MAX];
  const ssize_t length = ::readlink(at.c_str(), bytes, sizeof bytes);
  if (length < 0 || static_cast<size_t>(length) >= sizeof bytes) return at + ": " + std::strerror(errno);
  target.assign(bytes, static_cast<size_t>(length));
  return std::nullopt;
}

}  // namespace

std::string WritableByWhom(mode_t mode) {
  return (mode & S_IWOTH) != 0 ? "writable by others" : "writable by its group";
}

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == ::geteuid(); }

// `walked` is always a real folder path without links, every component of
// which has passed; ".." therefore only steps back to one that has.
std::optional<std::string> WhyOthersCanRedirect(const std::string& path, LastLink lastLink) {
  std::deque<std::string> rest;
  PushComponents(path, rest);
  if (path.empty() || path[0] != '/') {
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here) == nullptr) return std::string("the current folder: ") + std::strerror(errno);
    PushComponents(here, rest);
  }
  struct stat found {};
  if (::lstat("/", &found) != 0) return std::string("/: ") + std::strerror(errno);
  if (auto why = WhyUnsafe("/", found)) return why;

  std::string walked = "/";
  int links = 0;
  while (!rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    if (name == ".") continue;
    if (name == "..") {
      walked = Parent(walked);
      continue;
    }
    const std::string at = Child(walked, name);
    if (::lstat(at.c_str(), &found) != 0) {
      if (errno == ENOENT) return std::nullopt;  // nothing further exists yet
      return at + ": " + std::strerror(errno);
    }
    if (auto why = WhyUnsafe(at, found)) return why;
    if (S_ISLNK(found.st_mode)) {
      if (rest.empty() && lastLink == LastLink::kRefused) return at + " is a symbolic link";
      if (++links > kMostLinks) return at + ": too many symbolic links";
      std::string target;
      if (auto why = LinkTarget(at, target)) return why;
      if (!target.empty() && target[0] == '/') walked = "/";
      PushComponents(target, rest);
      continue;
    }
    if (!S_ISDIR(found.st_mode) && !rest.empty()) return at + " is not a folder";
    walked = at;
  }
  return std::nullopt;
}

bool LinkOwnersTrusted(const std::string& path) {
  std::string at = path;
  for (int links = 0; links <= kMostLinks; ++links) {
    struct stat found {};
    if (::lstat(at.c_str(), &found) != 0 || !S_ISLNK(found.st_mode)) return true;
    std::string target;
    if (!TrustedOwner(found.st_uid) || LinkTarget(at, target)) return false;
    const bool relativeHere = target.empty() || target[0] != '/';
    at = relativeHere ? (at.find('/') == std::string::npos ? target : Parent(at) + "/" + target) : target;
  }
  return false;
}

}  // namespace vorn
