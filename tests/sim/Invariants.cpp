/*
 * Turns a broken rule into one line of text, the rule's sentence and then what was seen, and holds
 * the first such line until ClearFailure.
 */
#include "tests/sim/Invariants.h"

namespace vorn::sim {

const char* NameOf(Invariant invariant) {
  switch (invariant) {
    case Invariant::kCallEnds: return "the call ends, by a door's end, within its bound";
    case Invariant::kMachineRestored: return "the machine is left as found";
    case Invariant::kPlayerFile: return "PLAYERS.LST gains only whole entries after three fields";
    case Invariant::kSaveNotice: return "the save notice tells the truth";
    case Invariant::kSysopPowers: return "no caller byte acts as a sysop's key, chat or shell";
    case Invariant::kScreens: return "the local screen equals the caller's";
    case Invariant::kTimedEvents: return "timed events come at their tick";
    case Invariant::kLineOptions: return "a TCP line carries TCP_NODELAY";
    case Invariant::kSentKept: return "a stop key's purge keeps what was sent before the caller's keys";
    case Invariant::kSysopSide: return "the sysop's side: who answered, watchers shown the door's cells";
    // Named in place of a default, so a compiler that warns of unhandled enumerators points at a
    // rule added without its sentence.
    case Invariant::kCount: break;
  }
  return "?";
}

bool Invariants::Check(Invariant invariant, bool holds, const std::string& what) {
  ++checks_[static_cast<size_t>(invariant)];
  // A later failure still counts as a check, but its text is dropped while an earlier one is held.
  if (!holds && !failure_) failure_ = std::string(NameOf(invariant)) + ": " + what;
  // Handed back so a caller can stop early, as CheckPlayerFile does before it relies on the entry
  // count.
  return holds;
}

}  // namespace vorn::sim
