#include "door/supervision/CallPlace.h"

#include "door/supervision/CallClock.h"

namespace vorn {
namespace {

constexpr int kUserNameSlot = 30;

}  // namespace

void EnterPlace(DoorState& door, CallPlace place) {
  door.Place = place;
  DescribeCall(door);
}

void DescribeCall(DoorState& door) {
  door.machine.DescribeCall({door.CallerNode, door.messages[kUserNameSlot], door.Place, SecondsLeft(door)});
}

}  // namespace vorn
