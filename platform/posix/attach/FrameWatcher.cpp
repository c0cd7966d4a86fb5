#include "platform/posix/attach/FrameWatcher.h"

namespace vorn {
namespace {

bool SamePicture(const attach::ScreenModel& a, const attach::ScreenModel& b) {
  return a.video.bytes == b.video.bytes && a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn;
}

}  // namespace

void FrameWatcher::Show(const attach::ScreenModel& now) {
  Link().Flush();
  if (Link().Behind()) return;  // this picture is skipped
  if (!sent_ || !SamePicture(*sent_, now)) Send(now);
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
