// Screen-file display: a prepared file sent raw in blocks of 12 bytes, with
// the caller's pause and stop keys, and the not-found notice.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int16_t kPauseOnlyDisplay = 1;  // any other flag: pause-or-stop

void ShowFile(DoorState& door, TextView name, int16_t flag);
int16_t FEXIST(TextView name);  // 1 when the file exists, else 0
void FileNotFoundNotice(DoorState& door);
void PurgeOutput(DoorState& door);
void PauseDisplay(DoorState& door);

}  // namespace vorn
