// The sysop's terminal as a view of the call: the console terminal shows the
// cell buffer and gives its keys; the sysop's shell runs on it over the
// call's picture. The machine asks it for the terminal itself where only a
// terminal can answer (its hang-up, which file it is).
#pragma once

#include "platform/posix/ConsoleView.h"
#include "platform/posix/console/ConsoleTerminal.h"

namespace vorn {

class LocalConsoleView : public ConsoleView {
 public:
  explicit LocalConsoleView(Kernel& kernel) : terminal_(kernel) {}
  ConsoleTerminal& Terminal() { return terminal_; }
  const ConsoleTerminal& Terminal() const { return terminal_; }

  bool Shown() const override { return terminal_.Active(); }
  void Publish(const VideoBuffer& video, int cursorRow, int cursorColumn) override {
    terminal_.Render(video, cursorRow, cursorColumn);
  }
  void AddWaits(std::vector<pollfd>& waits, bool keys) const override;
  void HandleWaits(const pollfd* waits, size_t count, LocalKeyParser& keys) override;
  std::optional<int64_t> Deadline() const override { return std::nullopt; }  // its keys' waits are the parser's
  bool RunShell(int source, const VideoBuffer& video, int cursorRow, int cursorColumn,
                const ShellRelayRunner& run) override;
  void EndCall(TextView how, TextView closingLines, const VideoBuffer& video, int cursorRow,
               int cursorColumn) override;

 private:
  ConsoleTerminal terminal_;
};

}  // namespace vorn
