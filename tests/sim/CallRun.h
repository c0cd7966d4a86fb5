// Runs one script as a whole call of the sign-up door on the simulated
// machine, on a board shared with other calls: the events are applied one
// at each moment the door waits for input (or after the ticks a wait event
// asks for), the invariants are checked at each of those quiet moments and
// at the call's end, and the ends and screens the call reached are noted.
#pragma once

#include "tests/sim/Board.h"
#include "tests/sim/CallScript.h"
#include "tests/sim/Coverage.h"
#include "tests/sim/Invariants.h"

namespace vorn::sim {

CallCoverage RunCall(Board& board, const CallScript& script, int node, Invariants& invariants);

}  // namespace vorn::sim
