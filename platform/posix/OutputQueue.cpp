/*
 * Keeps unsent bytes in one string, with at_ marking how far they are written. Append adds at the
 * end, WriteSome moves the mark until the descriptor is full or gone, and DrainAllWithin repeats
 * WriteSome over its queues with a poll between rounds. Nothing here resets gone_, so a gone queue
 * stays gone.
 */
#include "platform/posix/OutputQueue.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

#include <vector>

#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr short kHangUpEvents = POLLHUP | POLLERR | POLLNVAL;

}  // namespace

void OutputQueue::Append(TextView bytes) {
  if (gone_) return;
  // Of 100 bytes held, the written part is cut once at_ reaches 50, so no more bytes move than are
  // dropped.
  if (at_ > 0 && at_ >= bytes_.size() / 2) {  // what went out no longer costs a copy per write
    bytes_.erase(0, at_);
    at_ = 0;
  }
  bytes_.append(bytes);
}

void OutputQueue::Clear() {
  bytes_.clear();
  at_ = 0;
}

void OutputQueue::MarkGone() {
  gone_ = true;
  Clear();
}

ssize_t OutputQueue::WriteOnce(TextView bytes) const {
  if (kernel_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  if (socket_) return kernel_->Send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return kernel_->Write(fd_, bytes.data(), bytes.size());
}

Written OutputQueue::WriteSome() {
  while (!Empty() && !gone_) {
    const ssize_t count = WriteOnce(TextView(bytes_).substr(at_));
    if (count > 0) {
      at_ += static_cast<size_t>(count);
    } else if (count < 0 && errno == EINTR) {
      continue;
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return Written::kWaiting;
    } else {
      MarkGone();  // EPIPE, EIO, ECONNRESET, or a write that took nothing
    }
  }
  if (Empty()) Clear();
  return State();
}

Written OutputQueue::DrainWithin(int64_t micros) {
  OutputQueue* const self[] = {this};
  if (kernel_ == nullptr) return WriteSome();  // nothing to wait on: what waits is gone
  DrainAllWithin(*kernel_, self, micros);
  return State();
}

void DrainAllWithin(Kernel& kernel, std::span<OutputQueue* const> queues, int64_t micros) {
  const int64_t deadline = MonotonicMicros(kernel) + micros;
  std::vector<pollfd> waits;
  std::vector<OutputQueue*> waiting;
  for (;;) {
    waits.clear();
    waiting.clear();
    for (OutputQueue* queue : queues) {
      if (queue->WriteSome() != Written::kWaiting) continue;
      waits.push_back({queue->Descriptor(), POLLOUT, 0});
      waiting.push_back(queue);
    }
    const int64_t left = deadline - MonotonicMicros(kernel);
    if (waits.empty() || left <= 0) return;
    // Rounded up so the poll does not spin on a zero timeout: 400 micros left wait 1 ms, 1500 wait
    // 2. A timeout or a signal goes round again for one more write before the deadline is checked.
    if (kernel.Poll(waits.data(), waits.size(), static_cast<int>(left / 1000) + 1) <= 0) continue;
    for (size_t i = 0; i < waits.size(); ++i) {
      const short events = waits[i].revents;
      // Without this, a hang-up that never reports room could wake each poll at once until the
      // deadline. Where POLLOUT came too, the next write decides.
      if ((events & POLLOUT) == 0 && (events & kHangUpEvents) != 0) waiting[i]->MarkGone();
    }
  }
}

}  // namespace vorn
