/*
 * Turns a path into a held folder descriptor plus one last name, or into words saying why the path
 * is refused. WalkToPlace empties the caller's WalkedPlace and runs one PathWalk, which queues the
 * components, opens and checks them one by one, and stacks the folders it passes. A link puts its
 * target's components at the front of the same queue, so they meet the same checks. On success the
 * top folder's descriptor moves into the WalkedPlace, whose destructor closes it; PathWalk closes
 * the others.
 */
#include "platform/PathWalk.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/DosFiles.h"
#include "platform/PathSafety.h"

namespace vorn {
namespace {

// As many links as the kernel itself follows in one path.
constexpr int kMostLinks = 40;
// With O_PATH, O_NOFOLLOW yields a descriptor of the link itself instead of failing with ELOOP, so
// a link can be examined and read through it.
constexpr int kStepFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kMadeFolderMode = 0700;

// One hook for the whole process, built on first use; empty until SetWalkStepHook is called.
std::function<void()>& StepHook() {
  static std::function<void()> hook;
  return hook;
}

// Puts the parts in front of what is still to walk, in their order. Empty parts are dropped:
// "/srv//bbs/" gives srv, bbs.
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

// Reads errno, so call it before anything else can change it.
std::string Words(const std::string& at) { return at + ": " + std::strerror(errno); }

struct HeldFolder {
  int fd;
  std::string shown;
};

}  // namespace

void SetWalkStepHook(std::function<void()> hook) { StepHook() = std::move(hook); }

void BeforeWalkStep() {
  if (StepHook()) StepHook()();
}

WalkedPlace::~WalkedPlace() {
  if (folder_ >= 0) kernel_->Close(folder_);
}

// The source is left with -1, so only one of the two closes the descriptor.
WalkedPlace::WalkedPlace(WalkedPlace&& other) noexcept
    : kernel_(other.kernel_),
      folder_(std::exchange(other.folder_, -1)),
      folderShown_(std::move(other.folderShown_)),
      name_(std::move(other.name_)) {}

// The swap hands this object's former folder to the other one, whose destructor closes it.
WalkedPlace& WalkedPlace::operator=(WalkedPlace&& other) noexcept {
  std::swap(kernel_, other.kernel_);
  std::swap(folder_, other.folder_);
  std::swap(folderShown_, other.folderShown_);
  std::swap(name_, other.name_);
  return *this;
}

std::string WalkedPlace::Shown() const { return Child(folderShown_, name_); }

std::string WalkedPlace::ThroughFolder() const { return ThroughDescriptor(folder_) + "/" + name_; }

std::string ThroughDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folders held from / down to where the walk stands (a stack, so ".."
// returns to the one before), and the components still to walk.
class PathWalk {
 public:
  PathWalk(Kernel& kernel, const WalkRules& rules) : kernel_(kernel), rules_(rules) {}
  ~PathWalk() {
    for (const HeldFolder& folder : held_) kernel_.Close(folder.fd);
  }
  PathWalk(const PathWalk&) = delete;
  PathWalk& operator=(const PathWalk&) = delete;

  std::optional<std::string> Run(const std::string& path, WalkedPlace& place) {
    if (auto why = Start(path)) return why;
    while (!rest_.empty()) {
      std::string name = rest_.front();
      rest_.pop_front();
      if (name == ".") continue;
      if (name == "..") {
        StepBack();
        continue;
      }
      bool ended = false;
      if (auto why = Step(name, place, ended)) return why;
      if (ended) return std::nullopt;
    }
    // Reached when the last part is "." or "..", or there is none: "/srv/bbs/.." ends in /srv with
    // the name ".".
    EndAt(".", place);  // the path names a folder walked to its end
    return std::nullopt;
  }

 private:
  const HeldFolder& Top() const { return held_.back(); }

  std::optional<std::string> Start(const std::string& path) {
    PushComponents(path, rest_);
    if (path.empty() || path[0] != '/') {
      char here[PATH_MAX];
      if (kernel_.GetCwd(here, sizeof here) == nullptr) return Words("the current folder");
      // Pushed second, so it comes first: "a/b" from /srv walks srv, a, b.
      PushComponents(here, rest_);
    }
    BeforeWalkStep();
    const int root = kernel_.Open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return Words("/");
    held_.push_back({root, "/"});
    struct stat found {};
    BeforeWalkStep();
    if (kernel_.Fstat(root, &found) != 0) return Words("/");
    return StepUnsafe("/", found);
  }

  void StepBack() {
    // The root stays held, so ".." at / remains at /, as in the kernel.
    if (held_.size() == 1) return;
    kernel_.Close(held_.back().fd);
    held_.pop_back();
  }

  std::optional<std::string> StepUnsafe(const std::string& at, const struct stat& found) const {
    if (rules_.checked == Checked::kLinksOnly && !S_ISLNK(found.st_mode)) return std::nullopt;
    return WhyComponentUnsafe(kernel_, at, found);
  }

  // `name` in the folder on top, opened as it stands (a link as the link);
  // a missing name matched by DOS rules when the walk takes them.
  int OpenComponent(std::string& name) const {
    BeforeWalkStep();
    const int fd = kernel_.OpenAt(Top().fd, name.c_str(), kStepFlags);
    if (fd >= 0 || errno != ENOENT || !rules_.dosNames) return fd;
    const std::optional<std::string> match = DosNameAt(kernel_, Top().fd, name);
    if (!match) {
      errno = ENOENT;
      return -1;
    }
    // The caller's name changes too, so messages and the place carry the spelling found on disk.
    name = *match;
    BeforeWalkStep();
    return kernel_.OpenAt(Top().fd, name.c_str(), kStepFlags);
  }

  // A folder on the way that does not exist: made when the rules say so
  // (owner-only, inside the folder on top, which has passed), else the
  // walk ends with no place.
  std::optional<std::string> Missing(std::string& name, bool& ended, int& fd) const {
    if (!rules_.makeFolders) {
      ended = true;
      errno = ENOENT;
      return std::nullopt;
    }
    BeforeWalkStep();
    // EEXIST is no failure: whatever now has the name is opened below and checked by Step like any
    // other component.
    if (kernel_.MkdirAt(Top().fd, name.c_str(), kMadeFolderMode) != 0 && errno != EEXIST) {
      return "cannot make " + Words(Child(Top().shown, name));
    }
    fd = OpenComponent(name);
    if (fd < 0) return Words(Child(Top().shown, name));
    return std::nullopt;
  }

  std::optional<std::string> Step(std::string& name, WalkedPlace& place, bool& ended) {
    int fd = OpenComponent(name);
    if (fd < 0) {
      if (errno != ENOENT) return Words(Child(Top().shown, name));
      // A missing last name is a valid end, since the caller may be about to create it.
      if (rest_.empty()) {
        EndAt(name, place);
        ended = true;
        return std::nullopt;
      }
      if (auto why = Missing(name, ended, fd); why || ended) return why;
    }
    const std::string at = Child(Top().shown, name);
    struct stat found {};
    BeforeWalkStep();
    std::optional<std::string> why = kernel_.Fstat(fd, &found) == 0 ? StepUnsafe(at, found) : Words(at);
    if (!why && S_ISLNK(found.st_mode)) {
      why = FollowLink(fd, at);
    } else if (!why && rest_.empty()) {
      // The place holds the parent folder even when the last name is itself a folder; that one's
      // descriptor is closed below.
      EndAt(name, place);
      ended = true;
    } else if (!why && !S_ISDIR(found.st_mode)) {
      why = at + " is not a folder";
    } else if (!why) {
      // The stack now owns fd, so this branch returns before the close.
      held_.push_back({fd, at});
      return std::nullopt;
    }
    kernel_.Close(fd);
    return why;
  }

  // The link's target takes its place in the components still to walk.
  std::optional<std::string> FollowLink(int link, const std::string& at) {
    if (rest_.empty() && rules_.lastLink == LastLink::kRefused) return at + " is a symbolic link";
    // Counted over the whole walk, which also stops links that form a loop: the 40th is followed,
    // the 41st refused.
    if (++links_ > kMostLinks) return at + ": too many symbolic links";
    char target[PATH_MAX];
    BeforeWalkStep();
    // The empty name makes readlinkat read the link already held and checked, not whatever bears
    // its name now.
    const ssize_t length = kernel_.ReadLinkAt(link, "", target, sizeof target);
    if (length < 0 || static_cast<size_t>(length) >= sizeof target) return Words(at);
    // An absolute target restarts from the held root. A relative one goes on from the link's own
    // folder, still on top because links are never stacked.
    if (length > 0 && target[0] == '/') {
      while (held_.size() > 1) StepBack();
    }
    PushComponents(std::string(target, static_cast<size_t>(length)), rest_);
    return std::nullopt;
  }

  // The walk ends: the place is the folder on top, handed over, and `name`.
  void EndAt(const std::string& name, WalkedPlace& place) {
    // Overwrites the descriptor without closing it, so the place must come in empty, as
    // WalkToPlace ensures.
    place.kernel_ = &kernel_;
    place.folder_ = held_.back().fd;
    place.folderShown_ = held_.back().shown;
    place.name_ = name;
    // Popped without a close: the place owns the descriptor now.
    held_.pop_back();
  }

  Kernel& kernel_;
  // A reference, so the rules must outlive the walk.
  const WalkRules& rules_;
  std::vector<HeldFolder> held_;
  std::deque<std::string> rest_;
  int links_ = 0;
};

std::optional<std::string> WalkToPlace(Kernel& kernel, const std::string& path, const WalkRules& rules,
                                       WalkedPlace& place) {
  place = WalkedPlace();
  return PathWalk(kernel, rules).Run(path, place);
}

}  // namespace vorn
