// One whole call on the simulated machine, as data: the drop file the BBS
// wrote, how the line is layered, how the host started the door, and the
// timeline of what happens while the door runs. A script is what a seed or
// a fuzzer input makes, what the shrinker cuts down and what a failure prints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace vorn::sim {

enum class EventKind : uint8_t {
  kCallerBytes,       // bytes on the caller's wire; `value` > 0 holds them back that many ticks
  kCallerPieces,      // the same bytes in separate reads a moment apart: bit i of `value` cuts after byte i
  kSysopKey,          // a key on the sysop's console: `value` as ReadBiosKey gives it, `alt`
  kWatcherKey,        // the same key from an attached console
  kWatcherJoins,      // an attached console connects and is shown the screen
  kWatchersLeave,     // nobody sees the cells any more (no console, the watchers gone)
  kWait,              // nothing happens for `value` ticks
  kToMidnight,        // nothing happens until `value` ticks before midnight
  kCarrierLoss,       // the caller hangs up
  kSignal,            // `value`: 0 SIGTERM, 1 SIGINT, 2 SIGHUP (the line's terminal hung up)
  kPlayersMissing,    // PLAYERS.LST is removed
  kPlayersUnwritable, // a directory stands in PLAYERS.LST's place until the call ends
  kDiskFull,          // only `value` more bytes fit in PLAYERS.LST until the call ends
  kOtherNodeEntry,    // another node appends the entry in `bytes`
  kShellEnds,         // the sysop leaves the shell
};

struct CallEvent {
  EventKind kind = EventKind::kWait;
  Text bytes;
  int32_t value = 0;
  bool alt = false;
};

// How the host started the door.
enum class HostStart : uint8_t {
  kCallerOnLine,      // the caller on the line the drop file names; a console the sysop named
  kCallerOnTerminal,  // the door spawned on the caller's PTY, no console named: should the door
                      // make a local call, the machine takes that terminal as its console
};

struct CallScript {
  int64_t startAfter = 0;           // ticks from the board's clock to the call's start
  Text dropFileName;                // "" for local mode (no drop file given)
  std::optional<Text> dropFile;     // its bytes; none: the named file does not exist
  bool telnet = false;
  bool utf8 = false;
  bool autoInput = false;  // UTF-8 or CP437 typed, whatever the output's charset
  bool vt = false;         // the caller's terminal is a VT-style one, the line's vt layer on
  HostStart host = HostStart::kCallerOnLine;
  std::vector<CallEvent> events;
  bool watched = true;  // a console or a watcher sees the cells when the call begins
  uint64_t timerSlackSeed = 0;  // how late the machine's timed sleeps end (SimMachine::SetTimerSlack)
};

// The bytes of a kCallerPieces event, read by read.
std::vector<std::string> PiecesOf(const CallEvent& event);

// The script as lines a person can read.
std::string Describe(const CallScript& script);

// The script with only the events at these positions.
CallScript Keeping(const CallScript& script, const std::vector<size_t>& positions);

}  // namespace vorn::sim
