// Where in the door the call is, told to the machine with the caller and the
// time left, so that the sysop's list of calls (vornsign --who) can show it.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

// The call is now at `place`.
void EnterPlace(DoorState& door, CallPlace place);

// The same place with the time left as it is now (after the clock starts
// and after the time keys).
void DescribeCall(DoorState& door);

}  // namespace vorn
