// Every way a running call ends: the hang-up, the lost carrier and the one
// return to the BBS that all of them reach, and the report of an end that a
// signal asked for.
#pragma once

#include "door/core/DoorState.h"
#include "platform/ProgramEnd.h"

namespace vorn {

// The DoorMessages slot whose notice tells the sysop how a call ended.
enum CallEndNotice : int {
  kInactivityEnd = slot::kInactivityHangUp,  // "**** User inactivity timeout, Hanging Up..."
  kHangUpEnd = slot::kHangUpNotice,          // " Hanging Up..."
  kNoCarrierEnd = slot::kNoCarrierNotice,    // "No Carrier, Communication Lost."
  kReturningEnd = slot::kReturningNotice,    // "  Returning to BBS..."
  kTimeLimitEnd = slot::kTimeLimitText,      // "**** Time Limit Exceeded. Call Back Tomorrow ****"
};

void HangUp(DoorState& door);               // drops DTR; its caller then returns to the BBS
[[noreturn]] void CarrierLost(DoorState& door);

// Ends the program with status 0, after reporting the call's end with the
// notice in slot how.
[[noreturn]] void ReturnToBBS(DoorState& door, CallEndNotice how = kReturningEnd);

// Tells the sysop, and the sysop alone, something the call cannot mend (a
// file that cannot be written), with the caller, node and minutes so far.
void TellSysop(DoorState& door, Text notice);

// For a program end that unwinds through a running call: an end a signal
// asked for is reported as the call's end ("Ended by SIGTERM"); any other
// end has reported itself already or ends no call, so nothing is done.
void ReportSignalledEnd(DoorState& door, const ProgramEnd& end);

}  // namespace vorn
