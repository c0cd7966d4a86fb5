// An attached console as the sysop's side of the shell relay: the bytes its
// terminal sends come as shell-input frames and go to the shell, the shell's
// output goes back as shell-output frames for it to write to its terminal as
// they are, and the size it reports is the shell's window. Keys it sent
// before it knew of the shell are dropped, as are every other watcher's.
// Beside the shell the hub goes on serving its socket and the other
// watchers.
#pragma once

#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

class WatcherHub;

class WatcherShellEndpoint : public SysopEndpoint {
 public:
  WatcherShellEndpoint(AttachedWatcher& watcher, WatcherHub& hub) : watcher_(watcher), hub_(hub) {}

  int Descriptor() const override { return watcher_.fd; }
  bool WantsToWrite() const override { return !watcher_.unsent.Empty(); }
  bool Backlogged() const override;
  void ReadInput(Text& bytes) override;
  void WriteOutput(TextView bytes) override;
  void FlushOutput() override { watcher_.Flush(); }
  void DrainOutputWithin(int64_t micros) override { watcher_.DrainWithin(micros); }
  ShellWindow WindowSize() const override;
  std::optional<ShellWindow> TakeResize() override;
  bool HungUp() const override { return watcher_.gone; }

  size_t AddWaitsBeside(pollfd* waits) const override;
  void HandleWaitsBeside(const pollfd* waits, size_t count) override;
  std::optional<int64_t> DeadlineBeside() const override;

 private:
  AttachedWatcher& watcher_;
  WatcherHub& hub_;
};

}  // namespace vorn
