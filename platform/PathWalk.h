// The walk every path of ours takes before it is used: one component at a
// time with openat(O_PATH|O_NOFOLLOW) from a descriptor of /, each step
// looked at with fstat as it is reached and held open while the walk goes
// on (the rules are PathSafety's). A symbolic link is followed only where
// the rules allow it, by reading it and walking its target the same way;
// ".." steps back only to a folder the walk already holds. The walk ends in
// a checked folder's descriptor and the last name in it, and the caller
// opens, creates, binds or connects relative to that descriptor, so what
// was checked is what is used: no later swap of a name on the way counts.
// A relative path is taken from the current folder, whose components from /
// are walked too. Shared by both machines; each walk goes through the kernel
// it is given.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

// Whether a symbolic link may stand at the path's last component.
enum class LastLink { kRefused, kFollowedWhenSafe };

// Which components are held to the rules: all of them, or only the links,
// for a file whose other exposure is told to the sysop but used all the same.
enum class Checked { kEveryComponent, kLinksOnly };

struct WalkRules {
  LastLink lastLink = LastLink::kRefused;
  Checked checked = Checked::kEveryComponent;
  bool dosNames = false;     // a missing name is matched without regard to case, as DOS did
  bool makeFolders = false;  // missing folders are made, owner-only
};

// Where a walk ended: the checked folder, held open, and the path's last
// name in it, which may not exist yet.
class WalkedPlace {
 public:
  WalkedPlace() = default;
  ~WalkedPlace();
  WalkedPlace(WalkedPlace&& other) noexcept;
  WalkedPlace& operator=(WalkedPlace&& other) noexcept;

  // The folder's O_PATH descriptor; -1 when a folder on the way is missing.
  int Folder() const { return folder_; }
  const std::string& Name() const { return name_; }
  // The folder's real path and the name's, in words for the sysop.
  const std::string& FolderShown() const { return folderShown_; }
  std::string Shown() const;
  // "/proc/self/fd/<folder>/<name>": the name through the held folder, for
  // calls that take only a path (bind, connect).
  std::string ThroughFolder() const;

 private:
  friend class PathWalk;
  Kernel* kernel_ = nullptr;  // the folder's, set with it
  int folder_ = -1;
  std::string folderShown_;
  std::string name_;
};

// "/proc/self/fd/<fd>": what the descriptor holds, for calls that take only
// a path (bind, connect); they reach the very file or folder held.
std::string ThroughDescriptor(int fd);

// Walks `path` by the rules; why another user could redirect it, in words
// ("/srv/bbs is writable by others"), or nothing with `place` set.
std::optional<std::string> WalkToPlace(Kernel& kernel, const std::string& path, const WalkRules& rules,
                                       WalkedPlace& place);

// For tests only: called before every step a walk, or a use of its place,
// takes on the file system, so that a test can change what stands there at
// each such moment. Nothing is set in the program.
void SetWalkStepHook(std::function<void()> hook);
void BeforeWalkStep();

}  // namespace vorn
