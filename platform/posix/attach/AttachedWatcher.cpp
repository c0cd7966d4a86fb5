#include "platform/posix/attach/AttachedWatcher.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/attach/FramePipe.h"

namespace vorn {
namespace {

// Read from one watcher in one pass: a flooding watcher cannot hold the door.
constexpr size_t kReadChunk = 4096;

}  // namespace

void AttachedWatcher::TakeFramePipe() {
  if (offeredPipe < 0) return;
  if (TakeAsFramePipe(offeredPipe)) {
    framePipe = offeredPipe;
    unsent = OutputQueue(framePipe, false);
  } else {
    ::close(offeredPipe);
  }
  offeredPipe = -1;
}

void AttachedWatcher::Close() {
  for (int* descriptor : {&offeredPipe, &framePipe, &fd}) {
    if (*descriptor >= 0) ::close(*descriptor);
    *descriptor = -1;
  }
}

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
  int passed = -1;
  const ssize_t count = ReceiveWithDescriptor(fd, bytes, sizeof bytes, passed);
  if (passed >= 0 && (greeted || offeredPipe >= 0)) {
    ::close(passed);  // a pipe comes with the hello, or not at all
  } else if (passed >= 0) {
    offeredPipe = passed;
  }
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
