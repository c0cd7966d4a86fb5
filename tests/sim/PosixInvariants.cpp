#include "tests/sim/PosixInvariants.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <string>

#include "platform/Text.h"
#include "platform/line/KeyAssembly.h"
#include "tests/sim/PlayerEntries.h"

namespace vorn::sim {
namespace {

constexpr int64_t kMicrosPerTick = 54'925;
constexpr int64_t kPauseTicks = 36;  // two seconds of the PC's clock
// The door sleeps toward a due tick in a long sleep ended early, then a
// short one whose slack is a fraction of a millisecond.
constexpr int64_t kShortSleepSlack = 1'000;
// What the door sends before each pause, and the screen file that follows it.
const char* const kPausedAfter[] = {"LWARRICKST", "Registration Information Saved",
                                    "Registration could not be saved"};
const char* const kScreenAfterPause = "\fPress P to Pause";

}  // namespace

bool BracketTypedAsText(const TimedBytes& sent) {
  const std::string& bytes = sent.Bytes();
  for (size_t at = bytes.find('['); at != std::string::npos; at = bytes.find('[', at + 1)) {
    if (at == 0 || bytes[at - 1] != '\x1b') return true;
    if (sent.MomentOf(at) - sent.MomentOf(at - 1) > kLoneEscapeMicros) return true;
  }
  return false;
}

void PosixLineChecks::LookAtNoDelay(const SimCaller& caller) {
  auto* socket = dynamic_cast<SocketEnd*>(kernel_.ObjectOf(lineFd_));
  if (socket == nullptr || !socket->tcp || caller.Received().empty()) return;  // not the door's line, or not yet
  check_.Check(Invariant::kLineOptions, socket->tcp->noDelay, "a TCP line without TCP_NODELAY");
}

void PosixLineChecks::CheckPurges() {
  check_.Check(Invariant::kSentKept, kernel_.FlushedBeforeInput() == 0,
               std::to_string(kernel_.FlushedBeforeInput()) + " bytes sent before the caller's keys purged");
}

void PosixLineChecks::CheckPauses(const SimCaller& caller, bool timed) {
  if (!timed) return;
  for (const char* marker : kPausedAfter) CheckPauseAfter(caller, marker);
}

// The pause counts whole ticks from the tick the marker went in, so it
// lasts from 35 ticks to 36 and the short sleep's slack; a tick late is
// 37 less where in its tick the marker went.
void PosixLineChecks::CheckPauseAfter(const SimCaller& caller, TextView marker) {
  const std::string& seen = caller.Received();
  for (size_t at = seen.find(marker); at != std::string::npos; at = seen.find(marker, at + marker.size())) {
    const size_t next = seen.find(kScreenAfterPause, at);
    if (next == std::string::npos) return;
    const int64_t micros = caller.ReceivedWhen().MomentOf(next) - caller.ReceivedWhen().MomentOf(at);
    check_.Check(Invariant::kTimedEvents,
                 micros > (kPauseTicks - 1) * kMicrosPerTick && micros <= kPauseTicks * kMicrosPerTick + kShortSleepSlack,
                 "a two-second pause after \"" + Shown(marker) + "\" of " + std::to_string(micros) + " us");
  }
}

}  // namespace vorn::sim
