/*
 * Keeps a tree of nodes in memory and answers reads, writes, path walks and the making and
 * removing of names, with failures returned as negated errnos. A walk turns a path into a Place,
 * which Make and Unlink then act on. An open node shares ownership of its node, so the bytes
 * outlive the name while it is open. A write first asks WriteRoom how much may go through, then
 * changes the bytes, then reports the growth to Grew, which uses up the disk's room.
 */
#include "platform/sim/kernel/SimFileSystem.h"

#include <errno.h>
#include <poll.h>

#include <algorithm>
#include <deque>

#include "platform/sim/kernel/SimWorld.h"

namespace vorn::sim {
namespace {

constexpr int kMostLinks = 40;  // as many as Linux follows in one path
constexpr size_t kMostNameLength = 255;

// Empty parts are dropped, so "//a/b/" gives a and b, and "/" gives none; the caller looks for a
// leading slash itself.
std::deque<std::string> Components(std::string_view path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

NodePtr Lookup(const NodePtr& folder, const std::string& name) {
  if (name == ".") return folder;
  if (name == "..") {
    NodePtr parent = folder->parent.lock();
    return parent ? parent : folder;
  }
  const auto found = folder->names.find(name);
  return found == folder->names.end() ? nullptr : found->second;
}

}  // namespace

void Node::Fill(struct stat& info) const {
  FillStat(info, identity, links);
  info.st_size = static_cast<off_t>(bytes.size());
  info.st_blocks = static_cast<blkcnt_t>((bytes.size() + 511) / 512);
}

OpenNode::OpenNode(FileSystem& files, NodePtr node, int flags)
    : files_(files), node_(std::move(node)), flags_(flags) {
  identity = node_->identity;
}

OpenNode::~OpenNode() { SetLocked(false); }

void OpenNode::SetLocked(bool locked) {
  // The destructor calls this with false even when this open never took the lock; without the
  // check, closing it would clear a lock held through another open.
  if (locking_ == locked) return;
  locking_ = locked;
  node_->locked = locked;
}

ssize_t OpenNode::Read(std::span<char> into) {
  if ((flags_ & O_PATH) != 0 || (flags_ & O_ACCMODE) == O_WRONLY) return -EBADF;
  if (node_->IsFolder()) return -EISDIR;
  const std::string& bytes = node_->bytes;
  if (static_cast<size_t>(offset_) >= bytes.size()) return 0;
  const size_t count = std::min(into.size(), bytes.size() - static_cast<size_t>(offset_));
  std::copy_n(bytes.begin() + offset_, count, into.begin());
  offset_ += static_cast<off_t>(count);
  return static_cast<ssize_t>(count);
}

ssize_t OpenNode::Write(std::span<const char> bytes) {
  if ((flags_ & O_PATH) != 0 || (flags_ & O_ACCMODE) == O_RDONLY) return -EBADF;
  if (node_->IsFolder()) return -EISDIR;
  std::string& contents = node_->bytes;
  if ((flags_ & O_APPEND) != 0) offset_ = static_cast<off_t>(contents.size());
  const ssize_t room = files_.WriteRoom(*node_, offset_, bytes.size());
  if (room <= 0) return room;
  const size_t end = static_cast<size_t>(offset_) + static_cast<size_t>(room);
  const size_t before = contents.size();
  // An offset beyond the end leaves a gap of zeros. Only the part past the old end counts as
  // growth: 10 bytes at offset 5 of an 8-byte file end at 15 and use 7 of the disk's room.
  if (end > contents.size()) contents.resize(end, '\0');
  std::copy_n(bytes.begin(), room, contents.begin() + offset_);
  files_.Grew(contents.size() - before);
  offset_ = static_cast<off_t>(end);
  return room;
}

short OpenNode::Ready() const { return (flags_ & O_PATH) != 0 ? POLLNVAL : POLLIN | POLLOUT; }

void OpenNode::Fill(struct stat& info) const { node_->Fill(info); }

FileSystem::FileSystem(SimChoices& choices) : choices_(choices), root_(std::make_shared<Node>()) {
  root_->identity = {S_IFDIR | 0755, 0, 0, kDisk, NextInode(), 0};
  root_->links = 2;
}

std::variant<Place, int> FileSystem::Walk(const NodePtr& start, std::string_view path, bool followLast) const {
  if (path.empty()) return -ENOENT;
  NodePtr folder = path.front() == '/' ? root_ : start;
  std::deque<std::string> rest = Components(path);
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (!folder->IsFolder()) return -ENOTDIR;
    if (name.size() > kMostNameLength) return -ENAMETOOLONG;
    const NodePtr next = Lookup(folder, name);
    const bool last = rest.empty();
    if (!next) {
      if (last) return Place{folder, name, nullptr};
      return -ENOENT;
    }
    // The link's parts go in front of what is left: for "l/c" with l leading to "x/y", the rest
    // becomes x, y, c. The folder stays the one holding the link, so a relative target starts
    // there, while an absolute one starts at the root. The 41st link gives -ELOOP, which ends a
    // circle of links.
    if (next->IsLink() && (!last || followLast)) {
      if (++links > kMostLinks) return -ELOOP;
      std::deque<std::string> target = Components(next->bytes);
      rest.insert(rest.begin(), target.begin(), target.end());
      if (!next->bytes.empty() && next->bytes.front() == '/') folder = root_;
      continue;
    }
    if (last) return Place{folder, name, next};
    folder = next;
  }
  // Reached when no part is left to name, as for "/" or a last link that leads there. The name "."
  // makes Unlink refuse the place.
  return Place{folder, ".", folder};
}

// The name must be free, since an entry already there would be replaced without its link count
// going down. The umask takes bits from the mode, 0666 with 022 giving 0644, except for a link.
NodePtr FileSystem::Make(const Place& at, mode_t typeAndMode) {
  auto node = std::make_shared<Node>();
  const mode_t type = typeAndMode & S_IFMT;
  const mode_t permissions = type == S_IFLNK ? 0777 : typeAndMode & ~umask_ & 07777;
  node->identity = {type | permissions, uid_, gid_, kDisk, NextInode(), 0};
  node->links = type == S_IFDIR ? 2 : 1;
  if (type == S_IFDIR) {
    node->parent = at.folder;
    ++at.folder->links;
  }
  at.folder->names[at.name] = node;
  return node;
}

int FileSystem::Unlink(const Place& at, bool folder) {
  if (!at.node) return -ENOENT;
  if (at.name == "." || at.name == "..") return -EINVAL;
  if (folder != at.node->IsFolder()) return folder ? -ENOTDIR : -EISDIR;
  if (folder && !at.node->names.empty()) return -ENOTEMPTY;
  at.folder->names.erase(at.name);
  if (folder) {
    --at.folder->links;
    at.node->links = 0;
  } else {
    --at.node->links;
  }
  return 0;
}

NodePtr FileSystem::MakeFolder(std::string_view path, mode_t mode, uid_t uid) {
  NodePtr folder = root_;
  for (const std::string& name : Components(path)) {
    NodePtr next = Lookup(folder, name);
    if (!next) {
      next = Make({folder, name, nullptr}, S_IFDIR);
      // Set directly, because Make has applied the program's umask and owner. Folders that were
      // already there keep their own mode and owner.
      next->identity.mode = S_IFDIR | mode;
      next->identity.uid = uid;
      next->identity.gid = uid;
    }
    folder = next;
  }
  return folder;
}

namespace {

std::pair<std::string_view, std::string_view> SplitLast(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

NodePtr FileSystem::PutFile(std::string_view path, std::string_view bytes, mode_t mode, uid_t uid) {
  const auto [folderPath, name] = SplitLast(path);
  const Place at{MakeFolder(folderPath), std::string(name), nullptr};
  // An old file is unlinked rather than rewritten, so an open of it goes on reading the old bytes
  // while the name leads to a new inode.
  if (NodePtr old = Lookup(at.folder, at.name)) Unlink({at.folder, at.name, old}, old->IsFolder());
  NodePtr node = Make(at, S_IFREG);
  node->identity.mode = S_IFREG | mode;
  node->identity.uid = node->identity.gid = uid;
  node->bytes = bytes;
  return node;
}

NodePtr FileSystem::PutLink(std::string_view path, std::string_view target, uid_t uid) {
  NodePtr node = PutFile(path, target, 0777, uid);
  node->identity.mode = S_IFLNK | 0777;
  return node;
}

NodePtr FileSystem::PutDevice(std::string_view path, std::function<ObjectPtr(int)> open, mode_t mode, uid_t uid) {
  NodePtr node = PutFile(path, "", mode, uid);
  node->identity.mode = S_IFCHR | mode;
  node->openDevice = std::move(open);
  return node;
}

void FileSystem::Remove(std::string_view path) {
  const auto walked = Walk(root_, path, false);
  if (const Place* at = std::get_if<Place>(&walked); at && at->node) {
    // Unlink refuses a folder that has entries, so they are dropped first. The walk does not
    // follow a last link, so the link goes and its target stays.
    if (at->node->IsFolder()) at->node->names.clear();
    Unlink(*at, at->node->IsFolder());
  }
}

NodePtr FileSystem::Find(std::string_view path) const {
  const auto walked = Walk(root_, path, true);
  const Place* at = std::get_if<Place>(&walked);
  return at ? at->node : nullptr;
}

std::string FileSystem::Contents(std::string_view path) const {
  const NodePtr node = Find(path);
  return node && S_ISREG(node->identity.mode) ? node->bytes : std::string();
}

ssize_t FileSystem::WriteRoom(const Node& node, off_t offset, size_t count) {
  if (count == 0) return 0;
  size_t allowed = count;
  if (sizeLimit_) {
    // With a limit of 100, 20 bytes at offset 90 are cut to 10, and at offset 100 the write fails.
    if (static_cast<size_t>(offset) >= *sizeLimit_) return -EFBIG;
    allowed = std::min(allowed, *sizeLimit_ - static_cast<size_t>(offset));
  }
  const size_t growth = static_cast<size_t>(offset) + allowed > node.bytes.size()
                            ? static_cast<size_t>(offset) + allowed - node.bytes.size()
                            : 0;
  // Only growth needs room. With 3 bytes left, 10 bytes at offset 5 of an 8-byte file would grow
  // it by 7, so 4 are cut and 6 go through: 3 over old bytes and 3 new.
  if (room_ && growth > *room_) {
    const size_t fits = allowed - (growth - *room_);
    if (fits == 0) return -ENOSPC;
    allowed = fits;
  }
  return static_cast<ssize_t>(choices_.CountToMove(allowed, choices_.Rates().shortFileWrite));
}

void FileSystem::Grew(size_t bytes) {
  if (room_) *room_ -= std::min(*room_, bytes);
}

}  // namespace vorn::sim
