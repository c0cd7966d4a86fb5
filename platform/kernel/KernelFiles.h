// What the POSIX side reads through the kernel as a whole: a small file such
// as /proc/<pid>/stat, and a C stream over a descriptor for the readers that
// take one (drop files, screen files, the player list), whose reads and
// close go to the kernel the descriptor is of.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

// The file's first `most` bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadSmallFile(Kernel& kernel, const char* path, size_t most);

// A stream for reading `fd`, which it owns from now on (fclose closes it);
// nullptr, with fd closed, when none can be made.
std::FILE* ReadingStreamOn(Kernel& kernel, int fd);

}  // namespace vorn
