// The sysop's shell (Alt-J): the caller is told, the sysop gets the
// machine's command interpreter on the console, and the call goes on after.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

void RunDosShell(DoorState& door);

}  // namespace vorn
