// platform/: the seam to the machine (Machine.h) and the plain services both
// machines share.
//
// Files with DOS rules on a case-sensitive file system: every component of a
// path is found case-insensitively (an exact match preferred), so PLAYERS.LST,
// Players.Lst and players.lst name one file and an upper-cased path finds
// /home/bbs/node1/door.sys. A file that does not exist yet takes its name as
// given. Each walk and open goes through the kernel it is given: the real
// one, or a simulated one under the real machine in a test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/PathWalk.h"
#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// The path as it stands on disk: the existing components matched by DOS
// rules, the rest kept as given.
std::string ResolveDosPath(Kernel& kernel, TextView path);

enum class FileUse { kRead, kAppend };  // kAppend creates the file when absent

// Opens a regular file for reading without ever blocking: a FIFO, a device
// or anything else that is not a regular file counts as a file that cannot
// be opened, and the open itself never waits (O_NONBLOCK), never takes a
// controlling terminal and is not inherited by a program the door starts.
// The path is used as given (no DOS rules). A descriptor to close, or -1.
int OpenRegularFileForReading(Kernel& kernel, const std::string& path);

// The longest path DOS takes; a longer one names no file.
inline constexpr size_t kLongestDosPath = 64;

// -1 when a file (not a directory) matches; hidden files count; * and ? are
// wildcards in the last component. Empty paths and paths over
// kLongestDosPath characters never match.
int16_t FileExists(Kernel& kernel, TextView path);

// Opens a regular file for reading by DOS rules; nullptr when it cannot be
// opened.
std::FILE* OpenDosFileForReading(Kernel& kernel, TextView path);

// How the door's own DOS files (PLAYERS.LST) are walked (PathSafety.h):
// another user's link is never followed, the door's user's or root's is,
// and what else other users could change is told to the sysop, not refused.
inline constexpr WalkRules kDosFileRules{.lastLink = LastLink::kFollowedWhenSafe,
                                         .checked = Checked::kLinksOnly,
                                         .dosNames = true};

// Opens a file of the door's own for reading, walked by kDosFileRules;
// nullptr when it cannot be opened or is refused.
std::FILE* OpenWalkedDosFileForReading(Kernel& kernel, TextView path);

// Creates the file when absent, changes nothing otherwise; walked by
// kDosFileRules. False on failure, and why in words (the walk's refusal or
// the system's error) in `why`.
bool EnsureDosFile(Kernel& kernel, TextView path, std::string& why);

// Appends the bytes to the end of the file (created when absent; walked by
// kDosFileRules) under a lock every append of the door's takes, the rest of
// a short write right after it, so appends from several processes never
// interleave. On any failure nothing of the bytes is left in the file, the
// result is false and `why` says why in words: the error of the write that
// failed.
bool AppendToDosFile(Kernel& kernel, TextView path, TextView bytes, std::string& why);

// The same append to a file already open for appending, which is closed;
// false for -1.
bool AppendToOpenFile(Kernel& kernel, int fd, TextView bytes);

// The entry of the folder open at `folder` whose name matches `name`
// without regard to case, the first of them in sorted order; nothing when
// none does.
std::optional<std::string> DosNameAt(Kernel& kernel, int folder, TextView name);

}  // namespace vorn
