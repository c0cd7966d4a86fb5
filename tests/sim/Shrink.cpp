/*
 * Replays a failing call with fewer and fewer events, keeping a cut only when the same invariant
 * still fails. Each try starts from the same saved state with its own Invariants, so one try's
 * failure can't pass for another's. What comes back is positions in the original script, which can
 * be printed as a list.
 */
#include "tests/sim/Shrink.h"

#include <numeric>

#include "tests/sim/Board.h"
#include "tests/sim/CallRun.h"
#include "tests/sim/PosixCallRun.h"

namespace vorn::sim {

std::optional<std::string> FailureAlone(const CallScript& script, const BoardState& state) {
  if (state.posixWorld) {
    Invariants invariants;
    RunPosixCall(script, *state.posixWorld, state.players, invariants);
    return invariants.Failure();
  }
  Board board;
  board.SetClock(state.clock);
  board.WritePlayerFile(state.players);
  Invariants invariants;
  RunCall(board, script, 1, invariants);
  return invariants.Failure();
}

// Runs of events are taken out, halving their length down to one, until
// no run can go.
std::vector<size_t> Shrink(const CallScript& script, const BoardState& state, const std::string& failure) {
  // Details after the first ':' may change as events go, so only the text before it is compared.
  const std::string invariant = failure.substr(0, failure.find(':'));
  const auto failsTheSame = [&](const CallScript& fewer) {
    const std::optional<std::string> again = FailureAlone(fewer, state);
    return again && again->rfind(invariant, 0) == 0;
  };
  std::vector<size_t> kept(script.events.size());
  std::iota(kept.begin(), kept.end(), 0);
  // Five events give runs of 2, then 1; the floor of 1 lets a lone event be tried.
  for (size_t run = std::max<size_t>(kept.size() / 2, 1); run >= 1; run /= 2) {
    for (size_t at = 0; at < kept.size();) {
      std::vector<size_t> fewer = kept;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(at),
                  fewer.begin() + static_cast<std::ptrdiff_t>(std::min(at + run, fewer.size())));
      if (failsTheSame(Keeping(script, fewer))) {
        // `at` stays, since the events after the cut have moved down to it.
        kept = std::move(fewer);
      } else {
        at += run;
      }
    }
    if (run == 1) break;
  }
  return kept;
}

std::string PositionList(const std::vector<size_t>& positions) {
  std::string list;
  for (size_t position : positions) list += (list.empty() ? "" : ",") + std::to_string(position);
  // A call that fails without any events gives an empty list.
  return list.empty() ? "none" : list;
}

}  // namespace vorn::sim
