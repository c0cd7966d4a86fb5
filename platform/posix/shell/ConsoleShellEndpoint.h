// platform/posix/shell/: the sysop's shell on a PTY of its own and its relay to
// a console.
//
// The local console as the sysop's side of the shell relay: the console's
// own bytes go to the shell (it stays raw, so Ctrl-C is a byte for the
// shell's terminal to turn into its job's SIGINT), the shell's output goes to
// the console through its non-blocking output queue, and its size is passed
// on when it changes: looked at on every pass of the relay, as a console that
// is not the door's controlling terminal sends no SIGWINCH. The shell starts
// writing in the terminal's plain colours, below the picture the door drew.
#pragma once

#include "platform/posix/console/ConsoleTerminal.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

class ConsoleShellEndpoint : public SysopEndpoint {
 public:
  explicit ConsoleShellEndpoint(ConsoleTerminal& console);

  int Descriptor() const override { return console_.Descriptor(); }
  bool WantsToWrite() const override { return console_.HasUnwrittenOutput(); }
  bool Backlogged() const override;
  void ReadInput(Text& bytes) override { console_.ReadBytes(bytes); }
  void WriteOutput(TextView bytes) override { console_.Write(bytes); }
  void FlushOutput() override { console_.WriteQueued(); }
  void DrainOutputWithin(int64_t micros) override { console_.DrainWithin(micros); }
  ShellWindow WindowSize() const override;
  std::optional<ShellWindow> TakeResize() override;
  bool HungUp() const override { return !console_.Active(); }

 private:
  ConsoleTerminal& console_;
  ShellWindow window_;  // as the shell was last told
};

}  // namespace vorn
