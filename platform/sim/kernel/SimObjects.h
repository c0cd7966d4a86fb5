// What a simulated descriptor names: an open object with the kernel's
// answers to read, write and poll. Calls return a count or a negated errno,
// never set errno themselves; SimKernel turns that into the system call's
// -1 and errno. Every object here is passive: the world (the caller, the
// host, watchers, the shell) moves bytes by holding ends of its own.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>

namespace vorn::sim {

// What fstat tells of an object: its type bits and permissions, its owner,
// and the device and inode that tell one object from another.
struct Identity {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  dev_t device = 0;
  ino_t inode = 0;
  dev_t rdev = 0;  // a terminal's own device number
};

// What fstat tells of an object with `identity` and `links` names.
void FillStat(struct stat& info, const Identity& identity, nlink_t links);

class SimObject {
 public:
  virtual ~SimObject() = default;

  // A count, or -EAGAIN when nothing can move now, or another -errno.
  virtual ssize_t Read(std::span<char> into);
  virtual ssize_t Write(std::span<const char> bytes);
  virtual short Ready() const = 0;  // poll's events that hold now
  virtual void Fill(struct stat& info) const;
  virtual bool IsSocket() const { return false; }
  virtual bool IsTerminal() const { return false; }

  Identity identity;
};

using ObjectPtr = std::shared_ptr<SimObject>;

// An open file description: what dup, fork and a passed descriptor share
// (the object and the status flags, O_NONBLOCK among them).
struct Description {
  ObjectPtr object;
  int flags = 0;
};
using DescriptionPtr = std::shared_ptr<Description>;

}  // namespace vorn::sim
