#include "platform/DosFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/PathSafety.h"
#include "platform/TextServices.h"
#include "platform/kernel/KernelFiles.h"

namespace vorn {
namespace {

bool SameIgnoringCase(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool PathExists(Kernel& kernel, const std::string& path) {
  struct stat info {};
  return kernel.Lstat(path.c_str(), &info) == 0;
}

// Sorted, for the same match every time; none when the folder cannot be read.
std::vector<std::string> NamesIn(Kernel& kernel, int folder) {
  std::vector<std::string> names;
  if (kernel.FolderNames(folder, names) != 0) names.clear();
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> DirectoryNames(Kernel& kernel, const std::string& directory) {
  const int folder = kernel.Open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return {};
  std::vector<std::string> names = NamesIn(kernel, folder);
  kernel.Close(folder);
  return names;
}

std::optional<std::string> DosMatch(const std::vector<std::string>& names, TextView part) {
  for (const std::string& name : names) {
    if (SameIgnoringCase(name, part)) return name;
  }
  return std::nullopt;
}

std::string Join(const std::string& directory, TextView name) {
  if (directory.empty()) return std::string(name);
  if (directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// Splits "a/b/c" into the directory "a/b" (empty for none, "/" for the root) and "c".
std::pair<std::string, std::string> SplitLast(TextView path) {
  const size_t slash = path.rfind('/');
  if (slash == TextView::npos) return {"", std::string(path)};
  return {slash == 0 ? "/" : std::string(path.substr(0, slash)), std::string(path.substr(slash + 1))};
}

bool IsRegularFile(Kernel& kernel, const std::string& path) {
  struct stat info {};
  return kernel.Stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

std::optional<std::string> DosNameAt(Kernel& kernel, int folder, TextView name) {
  return DosMatch(NamesIn(kernel, folder), name);
}

std::string ResolveDosPath(Kernel& kernel, TextView path) {
  std::string resolved = (!path.empty() && path[0] == '/') ? "/" : "";
  size_t start = resolved.size();
  bool found = true;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == TextView::npos) end = path.size();
    const TextView part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string candidate = Join(resolved, part);
    if (found && !PathExists(kernel, candidate) && part != "." && part != "..") {
      const std::optional<std::string> match = DosMatch(DirectoryNames(kernel, resolved), part);
      found = match.has_value();
      if (found) candidate = Join(resolved, *match);
    }
    resolved = candidate;
  }
  return resolved;
}

int16_t FileExists(Kernel& kernel, TextView path) {
  if (path.empty() || path.size() > kLongestDosPath) return 0;
  const auto [directory, name] = SplitLast(path);
  if (name.find_first_of("*?") == std::string::npos) {
    return IsRegularFile(kernel, ResolveDosPath(kernel, path)) ? -1 : 0;
  }
  const std::string resolvedDirectory = directory.empty() ? "" : ResolveDosPath(kernel, directory);
  for (const std::string& entry : DirectoryNames(kernel, resolvedDirectory)) {
    if (::fnmatch(name.c_str(), entry.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0 &&
        IsRegularFile(kernel, Join(resolvedDirectory, entry))) {
      return -1;
    }
  }
  return 0;
}

// The type is checked on the open descriptor, so nothing can swap the file
// between the check and the use. O_NONBLOCK changes nothing for a regular
// file; it only keeps the open of a FIFO from waiting for its other end.
// A file of another type fails with EINVAL, for the reason told to the sysop.
int OpenRegularFileForReading(Kernel& kernel, const std::string& path) {
  const int fd = kernel.Open(path.c_str(), O_RDONLY | kOpenFlags);
  if (fd < 0) return -1;
  struct stat info {};
  if (kernel.Fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return fd;
  kernel.Close(fd);
  errno = EINVAL;
  return -1;
}

namespace {

std::FILE* ReadingStream(Kernel& kernel, int fd) { return fd < 0 ? nullptr : ReadingStreamOn(kernel, fd); }

int OpenWalkedDosFile(Kernel& kernel, TextView path, FileUse use, std::string& refusal) {
  return OpenWalkedFile(kernel, std::string(path), kDosFileRules, use, refusal);
}

// The walk's refusal, or the system's words for any other failure.
bool Failed(const std::string& refusal, std::string& why) {
  why = refusal.empty() ? std::strerror(errno) : refusal;
  return false;
}

}  // namespace

std::FILE* OpenDosFileForReading(Kernel& kernel, TextView path) {
  return ReadingStream(kernel, OpenRegularFileForReading(kernel, ResolveDosPath(kernel, path)));
}

std::FILE* OpenWalkedDosFileForReading(Kernel& kernel, TextView path) {
  std::string refusal;
  return ReadingStream(kernel, OpenWalkedDosFile(kernel, path, FileUse::kRead, refusal));
}

bool EnsureDosFile(Kernel& kernel, TextView path, std::string& why) {
  std::string refusal;
  const int fd = OpenWalkedDosFile(kernel, path, FileUse::kAppend, refusal);
  if (fd < 0) return Failed(refusal, why);
  kernel.Close(fd);
  return true;
}

bool AppendToDosFile(Kernel& kernel, TextView path, TextView bytes, std::string& why) {
  std::string refusal;
  return AppendToOpenFile(kernel, OpenWalkedDosFile(kernel, path, FileUse::kAppend, refusal), bytes) ||
         Failed(refusal, why);
}

bool AppendToOpenFile(Kernel& kernel, int fd, TextView bytes) {
  if (fd < 0) return false;
  // The lock keeps the rest of a short write next to its start, and the
  // undoing of a failed one from cutting another door's entry; the O_APPEND
  // write keeps a whole entry whole even without it.
  kernel.Flock(fd, LOCK_EX);
  struct stat before {};
  bool written = kernel.Fstat(fd, &before) == 0;
  size_t at = 0;
  while (written && at < bytes.size()) {
    const ssize_t count = kernel.Write(fd, bytes.data() + at, bytes.size() - at);
    if (count < 0 && errno == EINTR) continue;
    if (count == 0) errno = EIO;  // took nothing, and said no more
    written = count > 0;
    if (written) at += static_cast<size_t>(count);
  }
  if (!written && at > 0) {
    const int error = errno;
    [[maybe_unused]] const int undone = kernel.Ftruncate(fd, before.st_size);
    errno = error;
  }
  kernel.Flock(fd, LOCK_UN);
  return kernel.Close(fd) == 0 && written;
}

}  // namespace vorn
