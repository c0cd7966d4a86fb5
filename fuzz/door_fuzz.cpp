// Whole calls of the sign-up door made from the fuzzer's bytes (the drop
// file, the line's layers, the timeline of events), each run on the
// simulated machine and then on the real machine over the simulated kernel
// (its world drawn from a hash of the bytes), and checked against
// everything that must hold in a call. A failure prints the shortest event
// list that still fails, then stops the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "tests/sim/Board.h"
#include "tests/sim/CallGenerator.h"
#include "tests/sim/CallRun.h"
#include "tests/sim/Shrink.h"

namespace {

// FNV-1a of the input: the world of its call on the real machine.
uint64_t WorldSeedOf(const uint8_t* data, size_t size) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 0x100000001B3ull;
  return hash;
}

}  // namespace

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
  if (!failure) {
    state = BoardState{0, {}, WorldSeedOf(data, size)};
    failure = FailureAlone(script, state);
  }
  if (!failure) return 0;
  const CallScript shortest = Keeping(script, Shrink(script, state, *failure));
  std::fprintf(stderr, "FAILED: %s\nshortest failing call (%zu of %zu events): %s\n%s", failure->c_str(),
               shortest.events.size(), script.events.size(), FailureAlone(shortest, state).value_or("?").c_str(),
               Describe(shortest).c_str());
  std::abort();
}
