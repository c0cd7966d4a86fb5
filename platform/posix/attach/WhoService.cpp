#include "platform/posix/attach/WhoService.h"

#include <algorithm>

#include "platform/attach/AttachProtocol.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kMicrosPerMinute = 60'000'000;

int32_t MinutesSince(int64_t then, int64_t now) {
  return static_cast<int32_t>(std::max<int64_t>(now - then, 0) / kMicrosPerMinute);
}

}  // namespace

void WhoService::Describe(const CallSummary& summary, TextView terminal) {
  describedAt_ = MonotonicMicros(kernel_);
  if (!call_) callStartedAt_ = callerTypedAt_ = describedAt_;
  call_ = summary;
  terminal_ = Text(terminal);
}

void WhoService::CallerTyped() { callerTypedAt_ = CoarseMonotonicMicros(kernel_); }

// The minutes as the status area shows them: left / 60 + 1 while any are left.
Text WhoService::Answer(int watchers) const {
  attach::CallListing listing;
  if (call_) {
    const int64_t now = MonotonicMicros(kernel_);
    const int64_t left = call_->secondsLeft - (now - describedAt_) / 1'000'000;
    listing = {call_->node, call_->caller, call_->place, static_cast<int32_t>(left > 0 ? left / 60 + 1 : 0),
               MinutesSince(callStartedAt_, now), watchers, MinutesSince(callerTypedAt_, now), terminal_};
  }
  Text answer;
  attach::AppendListing(listing, answer);
  return answer;
}

}  // namespace vorn
