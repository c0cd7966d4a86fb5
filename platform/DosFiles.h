// Files with DOS rules on a case-sensitive file system: every component of a
// path is found case-insensitively (an exact match preferred), so PLAYERS.LST,
// Players.Lst and players.lst name one file and an upper-cased path finds
// /home/bbs/node1/door.sys. A file that does not exist yet takes its name as
// given. Both machines use the real file system through these.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

#include "platform/Text.h"

namespace vorn {

// The path as it stands on disk: the existing components matched by DOS
// rules, the rest kept as given.
std::string ResolveDosPath(TextView path);

// -1 when a file (not a directory) matches; hidden files count; * and ? are
// wildcards in the last component. Empty paths and paths over 64 characters
// never match.
int16_t FileExists(TextView path);

// Opens for reading by DOS rules; nullptr when it cannot be opened.
std::FILE* OpenDosFileForReading(TextView path);

// Creates the file when absent, changes nothing otherwise. False on failure.
bool EnsureDosFile(TextView path);

// Appends the bytes in one write to the end of the file (created when
// absent), so appends from several processes never interleave. On any
// failure nothing of the bytes is left in the file and the result is false.
bool AppendToDosFile(TextView path, TextView bytes);

}  // namespace vorn
