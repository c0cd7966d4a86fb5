// One view of the call for the sysop: the local terminal, or the consoles
// attached to the call's socket. Each shows the cell buffer and cursor it is
// given, adds the descriptors it waits on to the machine's poll and takes
// back what woke, reads what its sysops type as local keys, runs the sysop's
// shell for a key typed on it, and shows how the call ended. The machine
// keeps a list of the views in use and treats them all alike, so a new kind
// of view is one more implementation.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/shell/SysopEndpoint.h"

namespace vorn {

// Runs the sysop's shell relayed to this endpoint, until it ends.
using ShellRelayRunner = std::function<void(SysopEndpoint&)>;

class ConsoleView {
 public:
  virtual ~ConsoleView() = default;

  virtual bool Shown() const = 0;  // someone may see what is published
  // The screen as it is now; a view that cannot take it yet skips it.
  virtual void Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) = 0;

  // The descriptors for one wait, added to `waits`: for output that waits
  // for them and, with `keys`, for what the sysops type; then what they woke
  // with (keys that came are read into the parser).
  virtual void AddWaits(std::vector<pollfd>& waits, bool keys) const = 0;
  virtual void HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) = 0;
  // When the view must be looked at again though nothing woke (monotonic
  // microseconds), if ever.
  virtual std::optional<int64_t> Deadline() const = 0;

  // The sysop's shell for a key that came from `source`, with this picture
  // on that sysop's side while it runs; false when the key was typed on no
  // console of this view, which then does nothing.
  virtual bool RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                        const ShellRelayRunner& run) = 0;

  // The last picture and how the call ended (`how`, the end's notice;
  // `closingLines`, the lines a terminal keeps under what it showed before),
  // within a bounded time; then the view is let go.
  virtual void EndCall(TextView how, TextView closingLines, const VideoBuffer& video, int cursorRow,
                       int cursorColumn) = 0;
};

}  // namespace vorn
