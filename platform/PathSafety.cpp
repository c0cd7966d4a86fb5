#include "platform/PathSafety.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>

namespace vorn {
namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr mode_t kNewFileMode = 0644;
// O_NONBLOCK changes nothing for a regular file; it only keeps the open of
// a FIFO from waiting for its other end.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// Opens retried after the last name changed between the walk and the open.
constexpr int kMostTries = 8;

std::string OwnerWords(const struct stat& found) {
  return "belongs to another user (uid " + std::to_string(found.st_uid) + ")";
}

int OpenInPlace(Kernel& kernel, const WalkedPlace& place, FileUse use) {
  const int access = use == FileUse::kRead ? O_RDONLY : O_WRONLY | O_APPEND;
  BeforeWalkStep();
  const int fd = kernel.OpenAt(place.Folder(), place.Name().c_str(), access | kOpenFlags);
  if (fd >= 0 || errno != ENOENT || use == FileUse::kRead) return fd;
  BeforeWalkStep();
  return kernel.OpenAt(place.Folder(), place.Name().c_str(), access | kOpenFlags | O_CREAT | O_EXCL, kNewFileMode);
}

// A second name (a hard link another user made to a file of ours or
// root's) would let the append land in that file, whoever owns it.
std::optional<std::string> WhyOpenedUnsafe(Kernel& kernel, const std::string& shown, const struct stat& opened,
                                           Checked checked) {
  if (opened.st_nlink != 1) return shown + " has other names (hard links)";
  if (checked == Checked::kEveryComponent) return WhyComponentUnsafe(kernel, shown, opened);
  return std::nullopt;
}

// The opened descriptor, checked; -1 when it is no regular file (EINVAL)
// or is refused.
int CheckedOpened(Kernel& kernel, int fd, const WalkedPlace& place, Checked checked, std::string& refusal) {
  struct stat opened {};
  BeforeWalkStep();
  const bool regular = kernel.Fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  const std::optional<std::string> why =
      regular ? WhyOpenedUnsafe(kernel, place.Shown(), opened, checked) : std::nullopt;
  if (regular && !why) return fd;
  kernel.Close(fd);
  if (why) refusal = *why;
  errno = why ? EPERM : EINVAL;
  return -1;
}

}  // namespace

bool TrustedOwner(Kernel& kernel, uid_t owner) { return owner == 0 || owner == kernel.GetEuid(); }

// A sticky folder lets others add entries but not remove or rename ours,
// whose owners the walk then checks.
std::optional<std::string> WhyComponentUnsafe(Kernel& kernel, const std::string& at, const struct stat& found) {
  if (!TrustedOwner(kernel, found.st_uid)) return at + " " + OwnerWords(found);
  if (S_ISLNK(found.st_mode)) return std::nullopt;
  const bool othersWrite = (found.st_mode & kWritableByOthers) != 0;
  if (S_ISDIR(found.st_mode) ? othersWrite && (found.st_mode & S_ISVTX) == 0 : othersWrite) {
    return at + " is " + WritableByWhom(found.st_mode);
  }
  return std::nullopt;
}

std::string WritableByWhom(mode_t mode) {
  return (mode & S_IWOTH) != 0 ? "writable by others" : "writable by its group";
}

std::optional<std::string> WhyOthersCanRedirect(Kernel& kernel, const std::string& path, LastLink lastLink) {
  WalkedPlace place;
  return WalkToPlace(kernel, path, {.lastLink = lastLink}, place);
}

int OpenWalkedFile(Kernel& kernel, const std::string& path, const WalkRules& rules, FileUse use, std::string& refusal) {
  refusal.clear();
  for (int tries = 0; tries < kMostTries; ++tries) {
    WalkedPlace place;
    if (auto why = WalkToPlace(kernel, path, rules, place)) {
      refusal = *why;
      errno = EPERM;
      return -1;
    }
    if (place.Folder() < 0) return -1;  // a folder on the way is missing (ENOENT)
    const int fd = OpenInPlace(kernel, place, use);
    if (fd >= 0) return CheckedOpened(kernel, fd, place, rules.checked, refusal);
    if (errno != ELOOP && errno != EEXIST) return -1;
  }
  refusal = path + " changed each time it was opened";
  errno = EPERM;
  return -1;
}

}  // namespace vorn
