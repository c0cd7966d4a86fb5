// The simulated kernel's files, in memory: folders of names, regular files,
// symbolic links, sockets bound to a path, and devices (a PTY's slave, a
// serial line). Paths are walked a component at a time from a folder as
// Linux walks them (".", "..", links followed up to 40 deep), so O_NOFOLLOW,
// O_EXCL, link counts and owners answer as on a real file system, and the
// world can swap a folder for a link between two of the program's steps.
// A disk of limited room makes writes come out short and then fail with
// ENOSPC; a file-size limit makes them fail with EFBIG.
#pragma once

#include <fcntl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/sim/kernel/SimObjects.h"

namespace vorn::sim {

class Listener;
struct Node;
using NodePtr = std::shared_ptr<Node>;

struct Node {
  Identity identity;
  nlink_t links = 0;  // names that lead here
  std::string bytes;                    // a regular file's contents, a link's target
  std::map<std::string, NodePtr> names;  // a folder's entries, "." and ".." not among them
  std::weak_ptr<Node> parent;            // a folder's ".."
  std::weak_ptr<Listener> listener;      // a socket's, while it listens
  std::function<ObjectPtr(int flags)> openDevice;  // a device's open
  bool locked = false;  // flock(LOCK_EX) held

  bool IsFolder() const { return S_ISDIR(identity.mode); }
  bool IsLink() const { return S_ISLNK(identity.mode); }
  void Fill(struct stat& info) const;
};

// A name in a folder, found or to be made.
struct Place {
  NodePtr folder;
  std::string name;
  NodePtr node;  // null when nothing has that name
};

// An open regular file or folder (O_PATH or not): its node, where reads and
// writes are, and the file system whose room and limits it writes under.
class FileSystem;
class OpenNode : public SimObject {
 public:
  OpenNode(FileSystem& files, NodePtr node, int flags);
  ~OpenNode() override;
  ssize_t Read(std::span<char> into) override;
  ssize_t Write(std::span<const char> bytes) override;
  short Ready() const override;
  void Fill(struct stat& info) const override;

  const NodePtr& Target() const { return node_; }
  int Flags() const { return flags_; }
  bool Locked() const { return locking_; }
  void SetLocked(bool locked);

 private:
  FileSystem& files_;
  NodePtr node_;
  int flags_;
  off_t offset_ = 0;
  bool locking_ = false;
};

class SimChoices;

class FileSystem {
 public:
  explicit FileSystem(SimChoices& choices);

  const NodePtr& Root() const { return root_; }
  // Owner of what the program makes from now on, and its umask.
  void SetMaker(uid_t uid, gid_t gid) { uid_ = uid, gid_ = gid; }
  mode_t SetUmask(mode_t mask) { return std::exchange(umask_, mask & 0777); }

  // The walk: `path` from `start` (the root for an absolute path), every
  // link on the way followed, the last one only when `followLast`. A Place
  // whose node is null names a free name in a folder that exists; failures
  // are -ENOENT, -ENOTDIR, -ELOOP, -ENAMETOOLONG.
  std::variant<Place, int> Walk(const NodePtr& start, std::string_view path, bool followLast) const;

  // The world's hand on the tree (the host's board, another user's
  // mischief): whole paths from the root, folders made as needed.
  NodePtr MakeFolder(std::string_view path, mode_t mode = 0755, uid_t uid = 0);
  NodePtr PutFile(std::string_view path, std::string_view bytes, mode_t mode = 0644, uid_t uid = 0);
  NodePtr PutLink(std::string_view path, std::string_view target, uid_t uid = 0);
  NodePtr PutDevice(std::string_view path, std::function<ObjectPtr(int flags)> open, mode_t mode, uid_t uid);
  void Remove(std::string_view path);
  NodePtr Find(std::string_view path) const;  // links followed; null when none
  std::string Contents(std::string_view path) const;  // a regular file's bytes, empty when none

  // Names in folders, as the calls make and unmake them.
  NodePtr Make(const Place& at, mode_t typeAndMode);
  int Unlink(const Place& at, bool folder);

  // Room on the disk and the largest file the program may write (RLIMIT_FSIZE).
  void SetRoom(std::optional<size_t> bytes) { room_ = bytes; }
  void SetFileSizeLimit(std::optional<size_t> bytes) { sizeLimit_ = bytes; }
  // A write of `count` bytes at `offset` to `node`: how many go through, or -errno.
  ssize_t WriteRoom(const Node& node, off_t offset, size_t count);
  void Grew(size_t bytes);

  ino_t NextInode() { return ++inodes_; }
  static constexpr dev_t kDisk = 0x801;

 private:
  SimChoices& choices_;
  NodePtr root_;
  uid_t uid_ = 1000;
  gid_t gid_ = 1000;
  mode_t umask_ = 022;
  ino_t inodes_ = 1;
  std::optional<size_t> room_;
  std::optional<size_t> sizeLimit_;
};

}  // namespace vorn::sim
