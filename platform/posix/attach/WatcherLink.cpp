#include "platform/posix/attach/WatcherLink.h"

#include <errno.h>

#include <utility>

#include "platform/posix/attach/PassedTerminal.h"

namespace vorn {
namespace {

// Read from one connection in one pass: a flooding console cannot hold the door.
constexpr size_t kReadChunk = 4096;

}  // namespace

WatcherLink::~WatcherLink() {
  for (const int descriptor : {offered_, fd_}) {
    if (descriptor >= 0) kernel_.Close(descriptor);
  }
}

void WatcherLink::StartWatching() {
  if (!Gone()) standing_ = LinkStanding::kWatching;
}

void WatcherLink::LeaveOnceSent() {
  if (!Gone()) standing_ = LinkStanding::kLeaving;
}

int WatcherLink::TakeTerminal(bool saysColours) {
  const int offered = std::exchange(offered_, -1);
  if (offered < 0) return -1;
  if (saysColours) return TakeAsTerminal(kernel_, offered);
  kernel_.Close(offered);
  return -1;
}

void WatcherLink::AddWait(std::vector<pollfd>& waits, bool input) const {
  const bool reads = input && standing_ != LinkStanding::kLeaving;
  const short events = static_cast<short>((reads ? POLLIN : 0) | (unsent_.Empty() ? 0 : POLLOUT));
  if (events != 0) waits.push_back({fd_, events, 0});
}

// A terminal comes with the hello, or not at all: one passed later, or a
// second one, is closed.
bool WatcherLink::Receive() {
  if (Gone() || standing_ == LinkStanding::kLeaving) return false;
  char bytes[kReadChunk];
  int passed = -1;
  const ssize_t count = ReceiveWithDescriptor(kernel_, fd_, bytes, sizeof bytes, passed);
  if (passed >= 0 && (standing_ != LinkStanding::kNewcomer || offered_ >= 0)) {
    kernel_.Close(passed);
  } else if (passed >= 0) {
    offered_ = passed;
  }
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (count <= 0) {  // detached, or gone
    MarkGone();
    return false;
  }
  decoder_.Feed(TextView(bytes, static_cast<size_t>(count)));
  return true;
}

std::optional<attach::Frame> WatcherLink::NextFrame() {
  if (Gone()) return std::nullopt;
  auto frame = decoder_.Next();
  if (decoder_.Broken()) MarkGone();
  return frame;
}

void WatcherLink::DropInput() {
  while (Receive()) {
    while (NextFrame()) {
    }
  }
}

void WatcherLink::Send(TextView frames) {
  unsent_.Append(frames);
  Flush();
}

void WatcherLink::Flush() {
  if (!Gone() && unsent_.WriteSome() == Written::kGone) MarkGone();
}

void WatcherLink::DrainWithin(int64_t micros) {
  if (!Gone() && unsent_.DrainWithin(micros) == Written::kGone) MarkGone();
}

}  // namespace vorn
