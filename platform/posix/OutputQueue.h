// Bytes on their way to a non-blocking descriptor: queued, written as far as
// the descriptor takes them now, or drained within a deadline. Every write
// of the door's (the caller's line, the console, the watchers, the shell
// relay, the attach client, the error line) goes through one of these, so a
// write's errno is sorted here alone: EINTR is tried again, EAGAIN and
// EWOULDBLOCK mean the descriptor is full for now, and a write that takes
// nothing or fails otherwise means the far side is gone, which empties the
// queue and drops whatever is queued later.
#pragma once

#include <cstdint>
#include <span>

#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// How long a last drain may take: a frame before the shell, the closing
// picture, a restored terminal, the shell's last words, the line at its close.
inline constexpr int64_t kLastOutputMicros = 500'000;
// Output held for a slow reader before what feeds it is held up.
inline constexpr size_t kOutputBacklog = 64 * 1024;

enum class Written {
  kAll,      // nothing waits
  kWaiting,  // the descriptor is full for now; the rest waits
  kGone,     // the far side is gone; nothing waits, nothing more is taken
};

class OutputQueue {
 public:
  OutputQueue() = default;  // on no descriptor: what is written to it is gone
  // A socket is written with send() (no SIGPIPE, never blocking, whatever its flags).
  OutputQueue(Kernel& kernel, int fd, bool socket) : kernel_(&kernel), fd_(fd), socket_(socket) {}

  int Descriptor() const { return fd_; }
  bool Empty() const { return at_ == bytes_.size(); }
  size_t Size() const { return bytes_.size() - at_; }
  bool Gone() const { return gone_; }

  void Append(TextView bytes);
  void Clear();
  void MarkGone();  // the far side is known to be gone
  Written WriteSome();  // what the descriptor takes now
  Written Send(TextView bytes) {
    Append(bytes);
    return WriteSome();
  }
  // Writes, waiting for room, until nothing waits, the far side is gone or `micros` have passed.
  Written DrainWithin(int64_t micros);

 private:
  ssize_t WriteOnce(TextView bytes) const;
  Written State() const { return gone_ ? Written::kGone : Empty() ? Written::kAll : Written::kWaiting; }

  Kernel* kernel_ = nullptr;
  int fd_ = -1;
  bool socket_ = false;
  bool gone_ = false;
  Text bytes_;
  size_t at_ = 0;  // bytes_ before this have been written
};

// Several queues of one kernel drained together, waiting on all of them in one poll.
void DrainAllWithin(Kernel& kernel, std::span<OutputQueue* const> queues, int64_t micros);

}  // namespace vorn
