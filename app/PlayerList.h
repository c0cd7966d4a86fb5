// The player list file PLAYERS.LST and the three menu actions that use it.
#pragma once

#include <array>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int kPlayersShown = 10;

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

void EnsurePlayerFile();
PlayerList ReadPlayerList();
void RegisterPlayer(DoorState& door);
void ShowPlayerList(DoorState& door);
void ShowInfo(DoorState& door);

}  // namespace vorn
