// Whole calls of the sign-up door on the simulated machine, made from the
// fuzzer's bytes (the drop file, the line's layers, the timeline of events),
// each checked against everything that must hold in a call. A failure
// prints the shortest event list that still fails, then stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/sim/Board.h"
#include "tests/sim/CallGenerator.h"
#include "tests/sim/CallRun.h"
#include "tests/sim/Shrink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn::sim;
  Choices choices(std::span<const uint8_t>(data, size));
  const CallScript script = GenerateCall(choices);
  BoardState state;
  std::optional<std::string> failure;
  {
    Board board;
    state.clock = board.Clock();
    Invariants invariants;
    RunCall(board, script, 1, invariants);
    failure = invariants.Failure();
  }
  if (!failure) return 0;
  const CallScript shortest = Keeping(script, Shrink(script, state, *failure));
  std::fprintf(stderr, "FAILED: %s\nshortest failing call (%zu of %zu events): %s\n%s", failure->c_str(),
               shortest.events.size(), script.events.size(), FailureAlone(shortest, state).value_or("?").c_str(),
               Describe(shortest).c_str());
  std::abort();
}
