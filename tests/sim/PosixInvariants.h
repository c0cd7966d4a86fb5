// What the real machine's calls must show on the caller's line beside what
// every call must: a TCP line carries TCP_NODELAY while the door holds it,
// a stop key's purge keeps what the door sent before the caller's keys, and the two-second pauses after the credits and the save notice reach the
// caller 36 ticks after what they follow, never a tick late, however late
// the kernel's timed waits end.
#pragma once

#include "platform/Text.h"
#include "platform/sim/kernel/SimParties.h"
#include "tests/sim/Invariants.h"

namespace vorn::sim {

// Whether the caller's line carried a '[' the door takes as typed: not
// after an ESC, or after one that came more than a lone ESC's wait before it.
bool BracketTypedAsText(const TimedBytes& sent);

class PosixLineChecks {
 public:
  PosixLineChecks(SimKernel& kernel, int lineFd, Invariants& invariants)
      : kernel_(kernel), lineFd_(lineFd), check_(invariants) {}

  // At a moment of the world's, while the door runs: a TCP line it has
  // sent on has TCP_NODELAY on.
  void LookAtNoDelay(const SimCaller& caller);
  // At the call's end: no output flush on the line's terminal dropped a
  // byte the door wrote before it last read the caller's bytes.
  void CheckPurges();
  // At the call's end, on all the caller received. `timed`: whether the
  // caller took every byte as it came (so its moment is the door's) on a
  // terminal that takes a form feed as it is.
  void CheckPauses(const SimCaller& caller, bool timed);

 private:
  void CheckPauseAfter(const SimCaller& caller, TextView marker);

  SimKernel& kernel_;
  int lineFd_;
  Invariants& check_;
};

}  // namespace vorn::sim
