/*
 * Drives simulated time and draws the kernel's seeded irregularities. RunNext does one round of
 * work: watches first, then one step queued for the block, and only when neither had anything to
 * do does the clock move to the earliest event.
 */
#include "platform/sim/kernel/SimWorld.h"

#include <algorithm>

namespace vorn::sim {
namespace {

constexpr int64_t kMostSlackMicros = 100'000;
constexpr int64_t kThreadSlackMicros = 50;
constexpr int64_t kSlackDivisor = 1000;      // 0.1 %
constexpr int64_t kNicedSlackDivisor = 200;  // 0.5 %
constexpr int kMostAgainsInARow = 2;

}  // namespace

// A moment already past becomes now, so the clock never runs backwards.
void SimWorld::At(int64_t micros, Step step) { events_.emplace(std::max(micros, now_), std::move(step)); }

bool SimWorld::RunNext(std::optional<int64_t> until) {
  bool watched = false;
  // The watch is called before `||` looks at `watched`, so one that made progress does not keep
  // the rest from running.
  for (size_t i = 0; i < everyBlock_.size(); ++i) watched = everyBlock_[i]() || watched;  // a watch may add one
  if (watched) return true;
  if (!atBlock_.empty()) {
    Step step = std::move(atBlock_.front());
    atBlock_.pop_front();
    step();
    return true;
  }
  if (events_.empty()) return false;
  const auto next = events_.begin();
  if (until && next->first > *until) return false;
  MoveTo(next->first);
  Step step = std::move(next->second);
  events_.erase(next);
  step();
  return true;
}

size_t SimChoices::CountToMove(size_t count, double rate) {
  if (count <= 1 || !Chance(rate)) return count;
  return 1 + static_cast<size_t>(Draw(count - 1));
}

bool SimChoices::SpuriousAgain() {
  // The cap guarantees that a caller who keeps retrying gets through.
  if (againsInARow_ < kMostAgainsInARow && Chance(rates_.spuriousAgain)) {
    ++againsInARow_;
    return true;
  }
  againsInARow_ = 0;
  return false;
}

int64_t SimChoices::Overshoot(int64_t micros) {
  if (!rates_.timerSlack || micros <= 0) return 0;
  const int64_t slack = PollSlackMicros(micros, rates_.niced);
  if (Draw(2) == 0) return slack;
  return static_cast<int64_t>(Draw(static_cast<uint64_t>(slack) + 1));
}

int64_t PollSlackMicros(int64_t micros, bool niced) {
  // A wait of 10,000,000 micros gives 10,000 of slack, or 50,000 when niced; one of 1,000 gives 1
  // or 5, raised to 50.
  return std::clamp(micros / (niced ? kNicedSlackDivisor : kSlackDivisor), kThreadSlackMicros, kMostSlackMicros);
}

}  // namespace vorn::sim
