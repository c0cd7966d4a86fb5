// The sysop chat (Alt-C): both sides type on one shared line until the
// sysop presses ESC; the interrupted key wait then goes on.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

void SysopChat(DoorState& door);

}  // namespace vorn
