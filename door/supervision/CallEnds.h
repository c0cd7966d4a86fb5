// Every way a running call ends: the hang-up, the lost carrier and the one
// return to the BBS that all of them reach.
#pragma once

#include "door/core/DoorState.h"

namespace vorn {

// The DoorMessages slot whose notice tells the sysop how a call ended.
enum CallEndNotice : int {
  kInactivityEnd = 8,   // "**** User inactivity timeout, Hanging Up..."
  kHangUpEnd = 14,      // " Hanging Up..."
  kNoCarrierEnd = 15,   // "No Carrier, Communication Lost."
  kReturningEnd = 17,   // "  Returning to BBS..."
  kTimeLimitEnd = 19,   // "**** Time Limit Exceeded. Call Back Tomorrow ****"
};

void HangUp(DoorState& door);               // drops DTR; its caller then returns to the BBS
[[noreturn]] void CarrierLost(DoorState& door);

// Ends the program with status 0, after reporting the call's end with the
// notice in slot how.
[[noreturn]] void ReturnToBBS(DoorState& door, CallEndNotice how = kReturningEnd);

}  // namespace vorn
