// The sysop chat: both sides type on one shared line until the sysop presses ESC.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

void SysopChat(DoorState& door);

}  // namespace vorn
