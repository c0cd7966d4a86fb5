// The simulated kernel's file calls, on the in-memory file system.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "platform/sim/kernel/SimKernel.h"

namespace vorn {
namespace {

// A folder's path from the root, through its parents' names.
std::string PathOf(const sim::NodePtr& folder) {
  std::string path;
  sim::NodePtr at = folder;
  // Parents are held weakly, and the climb stops at the folder that has none. Names go in front as
  // they are found: for b inside a, the path is "/b" and then "/a/b". Starting at the root leaves
  // it empty, which becomes "/".
  while (sim::NodePtr parent = at->parent.lock()) {
    for (const auto& [name, node] : parent->names) {
      if (node == at) {
        path = "/" + name + path;
        break;
      }
    }
    at = parent;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

// Writes `error` only when it returns null: EBADF when nothing is open at the number, ENOTDIR when
// what is open is not a file-system node or is not a folder.
sim::NodePtr SimKernel::FolderOf(int fd, int& error) {
  if (fd == AT_FDCWD) return cwd_;
  sim::Description* description = Described(fd);
  auto* open = description == nullptr ? nullptr : dynamic_cast<sim::OpenNode*>(description->object.get());
  if (open == nullptr) {
    error = description == nullptr ? EBADF : ENOTDIR;
    return nullptr;
  }
  if (!open->Target()->IsFolder()) {
    error = ENOTDIR;
    return nullptr;
  }
  return open->Target();
}

// Gives a place or a negative errno, so callers flip the sign before Fail. /proc paths get the
// first look, as their nodes are made on demand. A place with a null node means the last name is
// free, which is what OpenAt and MkdirAt need to create it.
std::variant<sim::Place, int> SimKernel::WalkFrom(int folder, const char* path, bool followLast) {
  if (auto proc = WalkProc(path, followLast)) return *proc;
  int error = 0;
  const bool absolute = path != nullptr && path[0] == '/';
  // An absolute path does not look at `folder`, so a bad descriptor matters only to a relative
  // one.
  const sim::NodePtr start = absolute ? files_.Root() : FolderOf(folder, error);
  if (!start) return -error;
  return files_.Walk(start, path == nullptr ? "" : path, followLast);
}

void SimKernel::SetWorkingFolder(std::string_view path) { cwd_ = files_.MakeFolder(path); }

int SimKernel::Open(const char* path, int flags, mode_t mode) { return OpenAt(AT_FDCWD, path, flags, mode); }

int SimKernel::OpenAt(int folder, const char* path, int flags, mode_t mode) {
  Called();
  // OpenProc turns the path into a string_view, which cannot be made from null. It also gives no
  // answer for a path on from a descriptor, such as /proc/self/fd/5/name; WalkFrom below takes
  // that one.
  if (path != nullptr && path[0] == '/') {
    if (const std::optional<int> opened = OpenProc(path, flags)) return *opened;
  }
  // An exclusive create does not follow a last link, so a link already there fails with EEXIST
  // even when it points at nothing, rather than having its target created.
  const bool exclusive = (flags & O_CREAT) != 0 && (flags & O_EXCL) != 0;
  const auto walked = WalkFrom(folder, path, (flags & O_NOFOLLOW) == 0 && !exclusive);
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  sim::Place at = std::get<sim::Place>(walked);
  const int access = flags & O_ACCMODE;
  if (!at.node) {
    if ((flags & O_CREAT) == 0) return Fail(ENOENT);
    at.node = files_.Make(at, S_IFREG | (mode & 07777));
  } else if (exclusive) {
    return Fail(EEXIST);
  }
  const sim::Node& node = *at.node;
  const bool pathOnly = (flags & O_PATH) != 0;
  // A link still in hand came through O_NOFOLLOW, since the exclusive case has already returned.
  // With O_PATH the link itself is opened, and ReadLinkAt can later read it through the descriptor
  // and an empty path.
  if (node.IsLink() && !pathOnly) return Fail(ELOOP);
  if ((flags & O_DIRECTORY) != 0 && !node.IsFolder()) return Fail(ENOTDIR);
  if (node.IsFolder() && access != O_RDONLY && !pathOnly) return Fail(EISDIR);
  if (S_ISSOCK(node.identity.mode) && !pathOnly) return Fail(ENXIO);
  sim::ObjectPtr object;
  if (node.openDevice && !pathOnly) {
    object = node.openDevice(flags);
    if (!object) return Fail(EIO);
    object->identity = node.identity;  // the device's number, owner and inode, as fstat tells them
  } else {
    object = std::make_shared<sim::OpenNode>(files_, at.node, flags);
  }
  // Comes after the checks, so an open refused above leaves the old bytes in place.
  if ((flags & O_TRUNC) != 0 && S_ISREG(node.identity.mode) && access != O_RDONLY) at.node->bytes.clear();
  // Flags that act only at the open are dropped: O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC keeps
  // O_WRONLY | O_APPEND. Close-on-exec goes to Install instead, because it belongs to the
  // descriptor and not to the description that several may share. Ftruncate reads the access mode
  // from what is kept here.
  const int kept = pathOnly ? O_PATH | (flags & O_NOFOLLOW) : flags & (O_ACCMODE | O_NONBLOCK | O_APPEND);
  return Install(std::make_shared<sim::Description>(sim::Description{object, kept}), (flags & O_CLOEXEC) != 0);
}

int SimKernel::MkdirAt(int folder, const char* path, mode_t mode) {
  Called();
  // A link at the last name is not followed, so it counts as taken and gives EEXIST.
  const auto walked = WalkFrom(folder, path, false);
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  const sim::Place& at = std::get<sim::Place>(walked);
  if (at.node) return Fail(EEXIST);
  files_.Make(at, S_IFDIR | (mode & 07777));
  return 0;
}

int SimKernel::UnlinkAt(int folder, const char* path, int flags) {
  Called();
  // Without following the last link, it is the link that is removed and not what it points at.
  const auto walked = WalkFrom(folder, path, false);
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  const int result = files_.Unlink(std::get<sim::Place>(walked), (flags & AT_REMOVEDIR) != 0);
  return result == 0 ? 0 : Fail(-result);
}

int SimKernel::Unlink(const char* path) { return UnlinkAt(AT_FDCWD, path, 0); }

int SimKernel::StatPlace(int folder, const char* path, struct stat* found, bool followLast) {
  const auto walked = WalkFrom(folder, path, followLast);
  if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
  const sim::Place& at = std::get<sim::Place>(walked);
  if (!at.node) return Fail(ENOENT);
  at.node->Fill(*found);
  return 0;
}

int SimKernel::Stat(const char* path, struct stat* found) {
  Called();
  return StatPlace(AT_FDCWD, path, found, true);
}

int SimKernel::Lstat(const char* path, struct stat* found) {
  Called();
  return StatPlace(AT_FDCWD, path, found, false);
}

int SimKernel::Fstat(int fd, struct stat* found) {
  Called();
  sim::Description* description = Described(fd);
  if (description == nullptr) return Fail(EBADF);
  description->object->Fill(*found);
  return 0;
}

int SimKernel::FstatAt(int folder, const char* path, struct stat* found, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && (path == nullptr || path[0] == '\0')) {
    if (folder == AT_FDCWD) {
      cwd_->Fill(*found);
      return 0;
    }
    // Fstat makes its own Called(), so this hand-over has to come before the one below or the call
    // would make it twice.
    return Fstat(folder, found);
  }
  Called();
  return StatPlace(folder, path, found, (flags & AT_SYMLINK_NOFOLLOW) == 0);
}

// An empty path means the node open at `folder` itself; otherwise the path is walked without
// following its last link. The result is cut to `size` and has no terminating zero, so the caller
// must use the returned count.
ssize_t SimKernel::ReadLinkAt(int folder, const char* path, char* target, size_t size) {
  Called();
  const sim::Node* link = nullptr;
  sim::Description* description = path[0] == '\0' ? Described(folder) : nullptr;
  if (auto* open = description == nullptr ? nullptr : dynamic_cast<sim::OpenNode*>(description->object.get())) {
    link = open->Target().get();
  }
  // Keeps the node owned after `walked` goes out of scope, as `link` is only a raw pointer to it.
  sim::NodePtr named;
  if (link == nullptr) {
    const auto walked = WalkFrom(folder, path, false);
    if (const int* error = std::get_if<int>(&walked)) return Fail(-*error);
    named = std::get<sim::Place>(walked).node;
    link = named.get();
  }
  if (link == nullptr) return Fail(ENOENT);
  if (!link->IsLink()) return Fail(EINVAL);
  const size_t count = std::min(size, link->bytes.size());
  std::memcpy(target, link->bytes.data(), count);
  return static_cast<ssize_t>(count);
}

// Success means only that the path, links followed, leads to a node; the wanted mode is not
// consulted.
int SimKernel::Access(const char* path, int) {
  Called();
  struct stat found {};
  return StatPlace(AT_FDCWD, path, &found, true);
}

char* SimKernel::GetCwd(char* buffer, size_t size) {
  Called();
  const std::string path = PathOf(cwd_);
  // The terminating zero needs room too: "/a/b" takes five bytes, so a size of four gives ERANGE.
  if (path.size() + 1 > size) {
    errno = ERANGE;
    return nullptr;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

mode_t SimKernel::Umask(mode_t mask) {
  Called();
  return files_.SetUmask(mask);
}

// One process locks: a lock another open of the same file holds is the
// world's, and a blocking LOCK_EX waits for the world to let it go.
int SimKernel::Flock(int fd, int operation) {
  Called();
  sim::Description* description = Described(fd);
  auto* open = description == nullptr ? nullptr : dynamic_cast<sim::OpenNode*>(description->object.get());
  if (open == nullptr) return Fail(description == nullptr ? EBADF : EINVAL);
  if ((operation & LOCK_UN) != 0) {
    open->SetLocked(false);
    return 0;
  }
  // `locked` is on the node and seen by all its opens, while Locked() tells whether this open is
  // the holder. A holder that asks again therefore succeeds instead of waiting for itself.
  const auto attempt = [&]() -> ssize_t {
    if (open->Target()->locked && !open->Locked()) return -EAGAIN;
    open->SetLocked(true);
    return 0;
  };
  if ((operation & LOCK_NB) != 0) return static_cast<int>(Result(attempt()));
  return static_cast<int>(Result(Block(attempt, std::nullopt)));
}

int SimKernel::Ftruncate(int fd, off_t length) {
  Called();
  sim::Description* description = Described(fd);
  auto* open = description == nullptr ? nullptr : dynamic_cast<sim::OpenNode*>(description->object.get());
  // A null description leaves `open` null too, so the flags are read only when there is a
  // description.
  if (open == nullptr || (description->flags & O_ACCMODE) == O_RDONLY) return Fail(description ? EINVAL : EBADF);
  if (length < 0 || !S_ISREG(open->Target()->identity.mode)) return Fail(EINVAL);
  // Growing fills with zero bytes and shrinking drops the tail: three bytes set to length five
  // gain two zeros.
  open->Target()->bytes.resize(static_cast<size_t>(length), '\0');
  return 0;
}

int SimKernel::FolderNames(int folder, std::vector<std::string>& names) {
  Called();
  int error = 0;
  const sim::NodePtr node = FolderOf(folder, error);
  if (!node) return Fail(error);
  // Replaces whatever the caller's list held, but only once the folder is known to be good. For an
  // open /proc the names are those of the snapshot made at its open.
  names = {".", ".."};
  for (const auto& [name, child] : node->names) names.push_back(name);
  return 0;
}

}  // namespace vorn
