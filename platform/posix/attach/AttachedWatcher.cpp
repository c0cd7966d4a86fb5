#include "platform/posix/attach/AttachedWatcher.h"

#include <errno.h>
#include <sys/socket.h>

namespace vorn {
namespace {

// Read from one watcher in one pass: a flooding watcher cannot hold the door.
constexpr size_t kReadChunk = 4096;

}  // namespace

void AttachedWatcher::Send(TextView frames) {
  unsent.Append(frames);
  Flush();
}

void AttachedWatcher::Flush() {
  if (!gone && unsent.WriteSome() == Written::kGone) gone = true;
}

void AttachedWatcher::DrainWithin(int64_t micros) {
  if (!gone && unsent.DrainWithin(micros) == Written::kGone) gone = true;
}

bool AttachedWatcher::Receive() {
  if (gone) return false;
  char bytes[kReadChunk];
  const ssize_t count = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
  if (count <= 0) {  // detached, or gone
    gone = true;
    return false;
  }
  decoder.Feed(TextView(bytes, static_cast<size_t>(count)));
  return true;
}

std::optional<attach::Frame> AttachedWatcher::NextFrame() {
  if (gone) return std::nullopt;
  auto frame = decoder.Next();
  if (decoder.Broken()) gone = true;
  return frame;
}

void AttachedWatcher::TakeWindowSize(const attach::Frame& frame) {
  if (const auto size = attach::WindowSizeOf(frame)) {
    window = *size;
    resized = *size;
  } else {
    gone = true;
  }
}

}  // namespace vorn
