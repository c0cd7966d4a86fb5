#include "platform/posix/attach/FrameWatcher.h"

#include <utility>

namespace vorn {
namespace {

bool SamePicture(const attach::ScreenModel& a, const attach::ScreenModel& b) {
  return a.video.bytes == b.video.bytes && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn;
}

}  // namespace

void FrameWatcher::Show(const attach::ScreenModel& now) {
  Link().Flush();
  if (Link().Behind()) {
    skipped_ = now;  // sent once what waits has gone, or with the next picture
    return;
  }
  skipped_.reset();
  if (!sent_ || !SamePicture(*sent_, now)) Send(now);
}

void FrameWatcher::CaughtUp() {
  if (skipped_) Show(*std::exchange(skipped_, std::nullopt));
}

void FrameWatcher::WriteShellOutput(TextView bytes) {
  Text frames;
  attach::AppendShellBytes(attach::Type::kShellOutput, bytes, frames);
  Link().Send(frames);
}

// The update is queued whole: what a watcher behind has not read yet ends
// with a whole frame, and the next one follows it.
void FrameWatcher::Send(const attach::ScreenModel& now) {
  Text update;
  attach::AppendScreenUpdate(sent_ ? *sent_ : now, now, !sent_, update);
  sent_ = now;
  Link().Send(update);
}

}  // namespace vorn
