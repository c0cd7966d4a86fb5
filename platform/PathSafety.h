// Whether another local user could redirect a path of ours: every component
// from / is looked at with lstat, as OpenSSH looks at its key files. A
// component another user could change (owned by someone other than this
// process's user and root, or a folder writable by group or others without
// the sticky bit, or a file writable by them) makes the path unsafe; a
// symbolic link is followed only when the link itself passes, and then its
// target is walked by the same rules. Components that do not exist yet end
// the walk: what is there is safe, and whatever the caller creates in a safe
// folder is safe too. Used for the call log, the player list, the console
// socket's place and the attach client's socket. Both machines use the real
// file system, so this is shared.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vorn {

// Whether a symbolic link may stand at the path's last component.
enum class LastLink { kRefused, kFollowedWhenSafe };

// Why another user could change where `path` leads or what stands there, in
// words for the sysop ("/srv/bbs is writable by others"); nothing when only
// this process's user and root can. A relative path is taken from the
// current folder, whose components are walked too.
std::optional<std::string> WhyOthersCanRedirect(const std::string& path, LastLink lastLink);

// Whether a symbolic link at path's last component, and every link it leads
// through there, was made by root or this process's user; true for a path
// whose last component is no link. A file another user may not point us at.
bool LinkOwnersTrusted(const std::string& path);

// "writable by others" or, when only the group may write, "writable by its
// group": the words for a mode that lets someone besides its owner write.
std::string WritableByWhom(mode_t mode);

// Root and this process's user: the owners a component may have.
bool TrustedOwner(uid_t owner);

}  // namespace vorn
