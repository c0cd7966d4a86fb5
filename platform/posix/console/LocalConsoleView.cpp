#include "platform/posix/console/LocalConsoleView.h"

#include "platform/posix/shell/ConsoleShellEndpoint.h"

namespace vorn {

void LocalConsoleView::AddWaits(std::vector<pollfd>& waits, bool keys) const {
  if (!terminal_.Active()) return;
  const short events = static_cast<short>((keys ? POLLIN : 0) | (terminal_.HasUnwrittenOutput() ? POLLOUT : 0));
  waits.push_back({terminal_.Descriptor(), events, 0});
}

// Keys are read when the terminal says they have come; a hang-up is looked
// at once, and leaves the door headless.
void LocalConsoleView::HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) {
  if (count == 0) return;
  if ((waits[0].revents & POLLIN) != 0) terminal_.ReadKeys(keys);
  if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_.ProbeHangUp();
}

// The terminal stays in the call's raw mode: the picture with the banner and
// the cursor at the prompt's row is drawn whole, the shell's PTY is relayed
// over it, and afterwards the terminal is drawn anew.
bool LocalConsoleView::RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                                const ShellRelayRunner& run) {
  if (source != kLocalConsole) return false;
  if (!terminal_.Active()) return true;
  terminal_.RenderCompletely(video, cursorRow, cursorColumn);
  ConsoleShellEndpoint sysop(terminal_);
  run(sysop);
  terminal_.RedrawAll();
  return true;
}

void LocalConsoleView::EndCall(TextView, TextView closingLines, const VideoBuffer&, int, int) {
  terminal_.Restore(closingLines);
}

}  // namespace vorn
