// The sysop's hot keys: Alt held with a letter, minus or equals on the local
// keyboard, as ReadBiosKey gives them (minus the scan code).
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// Acts on one key read while Alt was held; a key not in the table, or whose
// condition fails, is dropped.
void RunHotKey(DoorState& door, int16_t biosKey);

}  // namespace vorn
