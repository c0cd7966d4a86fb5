/*
 * Gives the player-list calls a minimal form: parsing and reading return no entries and a count of
 * "0", while the information screen shows its file and waits for a key.
 */
#include "app/PlayerList.h"

#include "door/terminal/KeyInput.h"
#include "door/terminal/ShowFile.h"
#include "door/terminal/TerminalCodes.h"

namespace vorn {

// Placeholders until the player list lands.
PlayerList ParsePlayerList(TextView) { return {}; }
void EnsurePlayerFile() {}
PlayerList ReadPlayerList() { return {}; }
void RegisterPlayer(DoorState& door) { ClearScreen(door); }
void ShowPlayerList(DoorState& door) { WaitKey(door); }
void ShowInfo(DoorState& door) {
  ShowFile(door, "INFO1.ans", 0);
  WaitKey(door);
}

}  // namespace vorn
