// Makes whole calls from a source of choices: a drop file of any kind and
// content (valid, odd or hostile), the line's layers, the host's way of
// starting the door, and a timeline of caller bytes, sysop and watcher keys,
// clock moves, hang-ups, signals, PLAYERS.LST faults and the shell's end.
#pragma once

#include "tests/sim/CallScript.h"
#include "tests/sim/Choices.h"

namespace vorn::sim {

// The most events one call gets.
inline constexpr size_t kLongestTimeline = 80;

CallScript GenerateCall(Choices& choices);

}  // namespace vorn::sim
