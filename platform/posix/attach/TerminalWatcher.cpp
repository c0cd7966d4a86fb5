/*
 * Pictures and shell bytes share one queue to the terminal, so they come out in the order they
 * were added. Writing takes what the terminal accepts now, and the rest waits for poll; only
 * FinishDrawing waits, for a bounded time. A terminal found gone marks the link gone, which ends
 * the watcher as a lost connection would.
 */
#include "platform/posix/attach/TerminalWatcher.h"

#include "platform/posix/console/ConsoleTerminal.h"

namespace vorn {

TerminalWatcher::TerminalWatcher(int id, std::unique_ptr<WatcherLink> link, int terminal, uint8_t colours)
    : AttachedWatcher(id, std::move(link)), terminal_(terminal), renderer_(DepthOfColours(colours)),
      drawn_(Link().TheKernel(), terminal, false) {}

void TerminalWatcher::Show(const attach::ScreenModel& now) {
  Flush();
  // Checked after the flush, which may itself have found the terminal gone.
  if (Gone() || terminal_ < 0) return;
  QueueFrame(Link().TheKernel(), terminal_, renderer_, drawn_, drawing_, now.video, now.cursorRow, now.cursorColumn);
  Flush();
}

// The shell writes over the whole picture, in the terminal's plain colours.
void TerminalWatcher::ShowBeforeShell(const attach::ScreenModel& now) {
  // Emptied first, as a picture still being written would make Show skip this one.
  FinishDrawing(kLastOutputMicros);
  Show(now);
  WriteShellOutput(kPlainColours);
  FinishDrawing(kLastOutputMicros);
}

void TerminalWatcher::WriteShellOutput(TextView bytes) {
  drawn_.Append(bytes);
  Flush();
}

// Drawn once what was drawn before is written.
OutputQueue* TerminalWatcher::DrawLastPicture(const attach::ScreenModel& now) {
  FinishDrawing(kLastOutputMicros);
  Show(now);
  return &drawn_;
}

void TerminalWatcher::SendLastPicture(const attach::ScreenModel& now) {
  // The terminal is let go before the console is sent the picture it will draw there itself.
  StopDrawing();
  Text screen;
  attach::AppendScreenUpdate(now, now, true, screen);
  Link().Send(screen);
}

void TerminalWatcher::StopDrawing() {
  if (terminal_ >= 0) Link().TheKernel().Close(terminal_);
  // Keeps a second call, as from the destructor, from closing a number since reused.
  terminal_ = -1;
}

void TerminalWatcher::AddPictureWait(std::vector<pollfd>& waits) const {
  // Asked for only while output waits; a writable terminal would otherwise end every poll at once.
  if (terminal_ >= 0 && !drawn_.Empty()) waits.push_back({terminal_, POLLOUT, 0});
}

// Room, or a terminal gone (which the write finds).
bool TerminalWatcher::WakePicture(const pollfd& wait) {
  if (terminal_ < 0 || wait.fd != terminal_) return false;
  Flush();
  return true;
}

void TerminalWatcher::FinishDrawing(int64_t micros) {
  if (!Gone() && terminal_ >= 0 && drawn_.DrainWithin(micros) == Written::kGone) Link().MarkGone();
}

void TerminalWatcher::Flush() {
  if (!Gone() && terminal_ >= 0 && drawn_.WriteSome() == Written::kGone) Link().MarkGone();
}

}  // namespace vorn
