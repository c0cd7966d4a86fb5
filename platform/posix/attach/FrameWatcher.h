// A watcher the door sends the picture in frames on its socket: the whole
// cell buffer first, then only the cells changed since what it was last
// sent, and never more than one picture ahead of what it has read (one that
// falls behind skips pictures and gets the difference once it has caught
// up, so its queue
// stays within one picture and it never holds the door up). The shell's
// bytes go to it in shell-output frames.
#pragma once

#include "platform/posix/attach/AttachedWatcher.h"

namespace vorn {

class FrameWatcher : public AttachedWatcher {
 public:
  using AttachedWatcher::AttachedWatcher;

  void Show(const attach::ScreenModel& now) override;
  void ShowBeforeShell(const attach::ScreenModel& now) override { Send(now); }
  void ForgetPicture() override { sent_.reset(); }
  void WriteShellOutput(TextView bytes) override;
  const OutputQueue& Outgoing() const override { return Link().Unsent(); }
  void SendLastPicture(const attach::ScreenModel& now) override { Send(now); }

 private:
  void CaughtUp() override;
  void Send(const attach::ScreenModel& now);

  std::optional<attach::ScreenModel> sent_;  // none: it is owed a whole screen
  std::optional<attach::ScreenModel> skipped_;  // the latest picture it was behind for
};

}  // namespace vorn
