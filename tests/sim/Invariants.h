// What must hold in every call, each with its count of checks, and the first
// failure with what was seen. The checks themselves run in CallRun, after
// every event and at the call's end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vorn::sim {

enum class Invariant : uint8_t {
  kCallEnds,         // by one of the door's ends, within the bound that end implies
  kMachineRestored,  // the line closed and the terminals restored at the end
  kPlayerFile,       // PLAYERS.LST gains only whole entries, each once, after its three fields
  kSaveNotice,       // "Saved" only when the append succeeded, "could not be saved" only when not
  kSysopPowers,      // no byte from the caller acts as a sysop's key, chat or shell
  kScreens,          // the local screen equals the caller's as another emulator renders it
  kTimedEvents,      // warnings, ends and the minute field at the tick the rules give
  kLineOptions,      // a TCP line carries TCP_NODELAY while the door holds it
  kSentKept,         // a stop key's purge drops nothing the door sent before the caller's last bytes
  kSysopSide,        // who answered in time, the watchers' pictures the door's cells, a stall bounded
  kCount,
};

const char* NameOf(Invariant invariant);

class Invariants {
 public:
  // Counts a check of `invariant`; false records the first failure.
  bool Check(Invariant invariant, bool holds, const std::string& what);

  const std::optional<std::string>& Failure() const { return failure_; }
  void ClearFailure() { failure_.reset(); }
  uint64_t Checks(Invariant invariant) const { return checks_[static_cast<size_t>(invariant)]; }

 private:
  std::array<uint64_t, static_cast<size_t>(Invariant::kCount)> checks_{};
  std::optional<std::string> failure_;
};

}  // namespace vorn::sim
