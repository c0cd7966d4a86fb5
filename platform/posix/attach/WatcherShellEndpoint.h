// An attached console as the sysop's side of the shell relay: the shell's
// start and end are told to it, the bytes its terminal sends come as
// shell-input frames and go to the shell, the shell's output goes to its
// terminal (in frames, or drawn there by the door), and the size it reports
// is the shell's window. Keys it sent before it knew of the shell are
// dropped, as are every other watcher's. Beside the shell the hub goes on
// serving its socket and the other watchers.
#pragma once

#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

class WatcherHub;

class WatcherShellEndpoint : public SysopEndpoint {
 public:
  WatcherShellEndpoint(AttachedWatcher& watcher, WatcherHub& hub) : watcher_(watcher), hub_(hub) {}

  AttachedWatcher& Watcher() { return watcher_; }
  // The picture the shell starts on, then the shell's start, both within a bounded time.
  void Start(const attach::ScreenModel& picture);
  // The shell's end, unless the console is gone; its next picture goes whole.
  void Finish();

  int Descriptor() const override { return watcher_.Link().Descriptor(); }
  bool WantsToWrite() const override { return watcher_.Link().Behind(); }
  bool Backlogged() const override { return watcher_.Outgoing().Size() >= kOutputBacklog; }
  void ReadInput(Text& bytes) override;
  void WriteOutput(TextView bytes) override { watcher_.WriteShellOutput(bytes); }
  void FlushOutput() override { watcher_.Link().Flush(); }
  void DrainOutputWithin(int64_t micros) override { watcher_.Link().DrainWithin(micros); }
  ShellWindow WindowSize() const override;
  std::optional<ShellWindow> TakeResize() override;
  bool HungUp() const override { return watcher_.Gone(); }

  void AddWaitsBeside(std::vector<pollfd>& waits) const override;
  void HandleWaitsBeside(const pollfd* waits, size_t count) override;
  std::optional<int64_t> DeadlineBeside() const override;

 private:
  AttachedWatcher& watcher_;
  WatcherHub& hub_;
};

}  // namespace vorn
