#include "platform/posix/attach/AttachedWatcher.h"

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/attach/PassedTerminal.h"
#include "platform/posix/console/ConsoleTerminal.h"

namespace vorn {
namespace {

// Read from one watcher in one pass: a flooding watcher cannot hold the door.
constexpr size_t kReadChunk = 4096;

}  // namespace

void AttachedWatcher::TakeTerminal(std::optional<uint8_t> colours) {
  if (offered < 0) return;
  if (!colours) {
    ::close(offered);
  } else if ((terminal = TakeAsTerminal(*kernel, offered)) >= 0) {
    renderer.emplace(DepthOfColours(*colours));
    drawn = OutputQueue(*kernel, terminal, false);
  }
  offered = -1;
}

void AttachedWatcher::Draw(const VideoBuffer& video, int cursorRow, int cursorColumn) {
  FlushTerminal();
  if (gone) return;
  QueueFrame(*kernel, terminal, *renderer, drawn, drawing, video, cursorRow, cursorColumn);
  FlushTerminal();
}

void AttachedWatcher::WriteToTerminal(TextView bytes) {
  drawn.Append(bytes);
  FlushTerminal();
}

void AttachedWatcher::FlushTerminal() {
  if (!gone && Draws() && drawn.WriteSome() == Written::kGone) gone = true;
}

void AttachedWatcher::DrainTerminalWithin(int64_t micros) {
  if (!gone && Draws() && drawn.DrainWithin(micros) == Written::kGone) gone = true;
}

void AttachedWatcher::Close() {
  for (int* descriptor : {&offered, &terminal, &fd}) {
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
  const ssize_t count = ReceiveWithDescriptor(*kernel, fd, bytes, sizeof bytes, passed);
  if (passed >= 0 && (greeted || offered >= 0)) {
    ::close(passed);  // a terminal comes with the hello, or not at all
  } else if (passed >= 0) {
    offered = passed;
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
