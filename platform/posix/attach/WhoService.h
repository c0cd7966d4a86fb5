// The call as a who request (`vornsign --who`) is answered: what the door
// last told of it, the minutes left counted on from then, how long it has
// been on and how long since the caller's last key. A connection that asks
// gets the listing and is let go; it never takes a watcher's place.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Machine.h"
#include "platform/Text.h"

namespace vorn {

class WhoService {
 public:
  explicit WhoService(Kernel& kernel) : kernel_(kernel) {}
  // The call as the door tells it, and what the caller's line was settled
  // on; the minutes are counted on from here.
  void Describe(const CallSummary& summary, TextView terminal);
  // The caller sent a key now, for the idle minutes.
  void CallerTyped();
  // The listing's frame, with `watchers` attached (an empty listing before
  // the call is told).
  Text Answer(int watchers) const;

 private:
  Kernel& kernel_;
  std::optional<CallSummary> call_;
  Text terminal_;  // what the caller's line was settled on
  int64_t describedAt_ = 0;
  int64_t callStartedAt_ = 0;
  int64_t callerTypedAt_ = 0;
};

}  // namespace vorn
