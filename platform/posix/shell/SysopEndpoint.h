// The sysop's side of the shell relay: where the sysop's keys come from and
// the shell's output goes. The local console is one endpoint; an attached
// sysop's connection is another. The relay only polls Descriptor() and calls
// these; none of them may block.
//
// An endpoint for a connection to one client: ReadInput gives the key bytes
// of that client's messages (other messages it handles itself or keeps for
// later), WriteOutput frames the shell's bytes as messages to that client,
// TakeResize reports the size the client last sent, and HungUp holds once
// the client is gone or has broken the protocol.
//
// What else the door serves while the shell runs (the other sysops' socket)
// joins the relay's wait through the endpoint: its descriptors, what woke
// them, and when it must be looked at though nothing woke.
#pragma once

#include <poll.h>

#include <optional>
#include <vector>

#include "platform/Text.h"
#include "platform/posix/shell/ShellSession.h"

namespace vorn {

class SysopEndpoint {
 public:
  virtual ~SysopEndpoint() = default;

  virtual int Descriptor() const = 0;      // polled for input, and for output while WantsToWrite()
  virtual bool WantsToWrite() const = 0;   // output waits that the far side has not taken yet
  // Output waiting beyond what the endpoint holds: the relay stops reading the
  // shell until it drains, so a slow sysop slows the shell, never the door.
  virtual bool Backlogged() const = 0;

  virtual void ReadInput(Text& bytes) = 0;       // appends the sysop's bytes there are now
  virtual void WriteOutput(TextView bytes) = 0;  // queues the bytes and writes what can go now
  virtual void FlushOutput() = 0;                // writes more of what waits
  virtual void DrainOutputWithin(int64_t micros) = 0;  // writes what waits, waiting at most `micros`

  virtual ShellWindow WindowSize() const = 0;
  virtual std::optional<ShellWindow> TakeResize() = 0;  // a new size since the last call
  virtual bool HungUp() const = 0;                      // the sysop's side is gone

  virtual void AddWaitsBeside(std::vector<pollfd>&) const {}
  virtual void HandleWaitsBeside(const pollfd*, size_t) {}
  virtual std::optional<int64_t> DeadlineBeside() const { return std::nullopt; }
};

}  // namespace vorn
