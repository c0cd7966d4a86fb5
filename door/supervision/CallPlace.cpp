/*
 * Keeps the place in the door state, so a later report can repeat it with new time left.
 */
#include "door/supervision/CallPlace.h"

#include "door/supervision/CallClock.h"

namespace vorn {

void EnterPlace(DoorState& door, CallPlace place) {
  // Must precede DescribeCall, which reads the place from here.
  door.Place = place;
  DescribeCall(door);
}

void DescribeCall(DoorState& door) {
  door.machine.DescribeCall({door.CallerNode, door.messages[slot::kUserName], door.Place, SecondsLeft(door)});
}

}  // namespace vorn
