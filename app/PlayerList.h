// The player list file PLAYERS.LST and the three menu actions that use it.
// PlayerFile.cpp reads and appends the file; PlayerScreens.cpp holds the
// registration form, the list screen and the information screen.
#pragma once

#include <array>
#include <optional>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int kPlayersShown = 10;

// The most of one item that is kept, far past the longest a field takes, so
// that an item of any size in the file costs no more memory than this. The
// item is still read to its end, so the items after it stay where they are.
inline constexpr size_t kLongestItem = 4 * 1024;

struct PlayerEntry {
  Text Item1;
  Text Item2;
  Text Item3;
};

struct PlayerList {
  std::array<PlayerEntry, kPlayersShown> entries;
  Text PlayerCount = "0";  // complete entries read, "0" to "10"
};

// The first ten complete entries of the file's bytes, by the item rule.
PlayerList ParsePlayerList(TextView bytes);

// The entry as the file stores it: three lines, each ending CR LF.
Text PlayerEntryLines(const PlayerEntry& entry);

// Appends the entry's three lines in one write; false when it could not be
// saved, and then nothing of it is in the file and `why` says why in words.
bool AppendPlayerEntry(Kernel& files, const PlayerEntry& entry, Text& why);

// The file created when absent; false, and why, when it cannot be opened for
// appending.
bool EnsurePlayerFile(Kernel& files, Text& why);
// What another user could change of the player list or the door's folder
// (PathSafety.h), for the sysop to hear once at start; nothing when only the
// door's user and root can. Another user's link there is not followed.
std::optional<Text> PlayerFileExposure(Kernel& files);
PlayerList ReadPlayerList(Kernel& files);
void RegisterPlayer(DoorState& door);
void ShowPlayerList(DoorState& door);
void ShowInfo(DoorState& door);

}  // namespace vorn
