// Runs one script as a whole call of the sign-up door on the real machine
// (PosixMachine: its line, output queue, waits, call log and files) over
// the simulated kernel. The world's choices come from their own seed: how
// the host starts the door (on a PTY as its controlling terminal, with a
// socket or a TCP connection handed on a descriptor, or on a pair of
// pipes), the caller's bytes in writes of every size, a caller who stops
// reading for a while, the kernel's short counts, spurious EAGAIN and the
// slack of its timed waits. The events happen at the moments the timeline
// gives, whatever the door is doing; after the last the caller hangs up.
#pragma once

#include <cstdint>

#include "platform/Text.h"
#include "tests/sim/CallScript.h"
#include "tests/sim/Coverage.h"
#include "tests/sim/Invariants.h"

namespace vorn::sim {

// How the host starts the door: by the world's seed.
enum class PosixHost : uint8_t { kPty, kSocket, kTcp, kPipes, kSerialDevice, kCount };
inline constexpr const char* kPosixHostNames[] = {"a PTY as its controlling terminal", "a handed socket",
                                                  "a handed TCP connection", "a pair of pipes",
                                                  "a serial device VORN_COM1 names"};

struct PosixCallResult {
  CallCoverage coverage;
  Text players;  // PLAYERS.LST as the call left it
};

// `players`: PLAYERS.LST as the board holds it when the call begins.
PosixCallResult RunPosixCall(const CallScript& script, uint64_t worldSeed, TextView players, Invariants& invariants);

// The host the world's seed chooses, for the replay's description.
PosixHost HostOf(uint64_t worldSeed);

}  // namespace vorn::sim
