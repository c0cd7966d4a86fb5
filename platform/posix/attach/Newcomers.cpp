/*
 * Holds connections in arrival order until they are taken or dropped; as they share one time
 * allowance, the front is the next to fall due.
 */
#include "platform/posix/attach/Newcomers.h"

#include <algorithm>

namespace vorn {

void Newcomers::Add(Kernel& kernel, int id, int fd, int64_t now) {
  // Making room before the push keeps the bound: with eight waiting, the first goes and the
  // newcomer becomes the eighth.
  if (waiting_.size() >= kMost) waiting_.pop_front();
  waiting_.push_back({id, now, std::make_unique<WatcherLink>(kernel, fd)});
}

std::optional<int64_t> Newcomers::Deadline() const {
  if (waiting_.empty()) return std::nullopt;
  return waiting_.front().acceptedAt + kHelloMicros;
}

void Newcomers::AddWaits(std::vector<pollfd>& waits, bool input) const {
  for (const Newcomer& newcomer : waiting_) newcomer.link->AddWait(waits, input);
}

Newcomer* Newcomers::On(int fd) {
  const auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [fd](const Newcomer& newcomer) { return newcomer.link->Descriptor() == fd; });
  return found == waiting_.end() ? nullptr : &*found;
}

// Matched by address, so pass the element On() gave, not a copy; it is destroyed here, so read its
// id first.
std::unique_ptr<WatcherLink> Newcomers::Take(const Newcomer& newcomer) {
  std::unique_ptr<WatcherLink> link;
  std::erase_if(waiting_, [&](Newcomer& waiting) {
    if (&waiting != &newcomer) return false;
    link = std::move(waiting.link);
    return true;
  });
  return link;
}

void Newcomers::LetGoOfTheSilent(int64_t now) {
  std::erase_if(waiting_, [now](const Newcomer& newcomer) {
    // Due at exactly kHelloMicros, so a wake at Deadline() already finds it overdue.
    return newcomer.link->Done() || now - newcomer.acceptedAt >= kHelloMicros;
  });
}

}  // namespace vorn
