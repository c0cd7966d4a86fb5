// Screen-file display: a prepared file sent raw in blocks of 12 bytes, with
// the caller's pause and stop keys, and the not-found notice.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int16_t kPauseOnlyDisplay = 1;  // any other flag: pause-or-stop

enum class DisplayKind { kPauseOnly, kPauseOrStop };

void ShowFile(DoorState& door, TextView name, int16_t flag);
int16_t FEXIST(Kernel& files, TextView name);  // 1 when the file exists, else 0
void FileNotFoundNotice(DoorState& door);
void PurgeOutput(DoorState& door);  // drops what the FOSSIL driver still holds for sending

// Reads one waiting key, if any, and acts on it: the pause key pauses, the
// stop key (pause-or-stop only) purges the output; other keys are dropped.
// True when the display is to stop.
[[nodiscard]] bool CheckDisplayKey(DoorState& door, DisplayKind kind);

// Until a key or setting 2's clock seconds; what was typed before and the
// key that ends it are dropped.
void PauseDisplay(DoorState& door);

}  // namespace vorn
