// Whether another local user could redirect a path of ours, as OpenSSH asks
// of its key files: a component another user could change (owned by someone
// other than this process's user and root, or a folder writable by group or
// others without the sticky bit, or a file writable by them) makes the path
// unsafe; a symbolic link is followed only when the link itself passes, and
// then its target is held to the same rules. The path is walked by
// descriptor (PathWalk.h) and a file is opened relative to the folder that
// was checked, then checked again as opened, so nothing swapped in between
// is used. Components that do not exist yet end the walk: what is there is
// safe, and whatever the caller creates in a safe folder is safe too. Used
// for the call log, the player list, the console socket's place and the
// attach client's socket. Both machines use the real file system, so this
// is shared.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/DosFiles.h"
#include "platform/PathWalk.h"

namespace vorn {

// Why another user could change where `path` leads or what stands there, in
// words for the sysop ("/srv/bbs is writable by others"); nothing when only
// this process's user and root can. A relative path is taken from the
// current folder, whose components are walked too.
std::optional<std::string> WhyOthersCanRedirect(Kernel& kernel, const std::string& path, LastLink lastLink);

// Opens the regular file at `path` for `use` (kAppend creates it when
// absent) at the end of the walk: relative to the checked folder, never
// through a link (O_NOFOLLOW; O_CREAT|O_EXCL to create), never blocking;
// then the opened descriptor itself is looked at before a byte moves: a
// regular file with no other name (one link), and under
// Checked::kEveryComponent owned by root or this user and writable by
// nobody else. A name that changes under the open is walked again. A
// descriptor, or -1: with `refusal` in words when another user could
// redirect the path, otherwise with errno (not a regular file: EINVAL).
int OpenWalkedFile(Kernel& kernel, const std::string& path, const WalkRules& rules, FileUse use, std::string& refusal);

// What makes one component found at `at` unsafe, if anything.
std::optional<std::string> WhyComponentUnsafe(Kernel& kernel, const std::string& at, const struct stat& found);

// "writable by others" or, when only the group may write, "writable by its
// group": the words for a mode that lets someone besides its owner write.
std::string WritableByWhom(mode_t mode);

// Root and this process's user: the owners a component may have.
bool TrustedOwner(Kernel& kernel, uid_t owner);

}  // namespace vorn
