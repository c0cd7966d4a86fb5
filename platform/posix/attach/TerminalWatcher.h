// A watcher that passed its terminal with its hello: the door draws the
// picture on that terminal itself, through the console's renderer, as on
// its own console, and writes the shell's bytes there; the socket then
// carries only keys and the shell's start and end, and at the call's end the
// last picture, for the console to draw once it has its terminal back. A
// picture drawn while the one before is still being written is skipped; the
// next catches up.
#pragma once

#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/console/ConsoleRenderer.h"

namespace vorn {

class TerminalWatcher : public AttachedWatcher {
 public:
  // `terminal` as TakeAsTerminal gave it; the watcher closes it.
  TerminalWatcher(int id, std::unique_ptr<WatcherLink> link, int terminal, uint8_t colours);
  ~TerminalWatcher() override { StopDrawing(); }

  void Show(const attach::ScreenModel& now) override;
  void ShowBeforeShell(const attach::ScreenModel& now) override;
  void ForgetPicture() override { renderer_.Invalidate(); }
  void WriteShellOutput(TextView bytes) override;
  const OutputQueue& Outgoing() const override { return drawn_; }
  OutputQueue* DrawLastPicture(const attach::ScreenModel& now) override;
  void SendLastPicture(const attach::ScreenModel& now) override;

 protected:
  void AddPictureWait(std::vector<pollfd>& waits) const override;
  bool WakePicture(const pollfd& wait) override;
  void FinishDrawing(int64_t micros) override;

 private:
  void Flush();
  void StopDrawing();

  int terminal_;
  ConsoleRenderer renderer_;
  OutputQueue drawn_;  // what waits to be written to the terminal
  Text drawing_;       // the picture being drawn, kept for its room
};

}  // namespace vorn
