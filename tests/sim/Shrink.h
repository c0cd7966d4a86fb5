// A failing call cut down to the fewest events that still fail, each try
// run alone on a fresh board whose clock stands where the call began.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/CallScript.h"
#include "tests/sim/Coverage.h"
#include "tests/sim/Invariants.h"

namespace vorn::sim {

// Where a call began on its board: the clock and PLAYERS.LST's bytes; and
// for a call on the real machine over the simulated kernel, the seed of its
// world (PosixCallRun.h).
struct BoardState {
  int64_t clock = 0;
  Text players;
  std::optional<uint64_t> posixWorld;
};

// The call alone on a fresh board in that state; its first failure, if any.
std::optional<std::string> FailureAlone(const CallScript& script, const BoardState& state);

// The positions of the events to keep: a list from which no single event,
// nor any run of them, can be taken without the failure (of the same
// invariant as `failure` names first) going.
std::vector<size_t> Shrink(const CallScript& script, const BoardState& state, const std::string& failure);

// "3,5,9": the form a replay takes on its command line.
std::string PositionList(const std::vector<size_t>& positions);

}  // namespace vorn::sim
