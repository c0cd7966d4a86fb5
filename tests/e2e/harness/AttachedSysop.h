// A sysop attached to a running call: `vornsign --attach <socket>` (or its
// folder and node) in a tmux
// pane of its own (80 x 25 unless told otherwise), its process id and exit
// status recorded by the pane's wrapper, so a test can read its screen, type
// on it, kill it and see how it ended. Its waits keep reading the caller's
// line, so the door is never held up by a full line meanwhile.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/CallerTerminal.h"
#include "tests/e2e/harness/Process.h"
#include "tests/e2e/harness/SysopConsole.h"

namespace vorn::e2e {

class AttachedSysop {
 public:
  AttachedSysop(const std::string& scratchDirectory, const std::string& socketPath, CallerLine& line, int columns = 80,
                int rows = 25)
      : AttachedSysop(scratchDirectory, std::vector<std::string>{socketPath}, line, columns, rows) {}
  // With the words after --attach as given (a folder and a node, say), and
  // run as another user by the command `runAs` (runuser ... --), as root
  // would, when that is given.
  AttachedSysop(const std::string& scratchDirectory, const std::vector<std::string>& attachTo, CallerLine& line,
                int columns = 80, int rows = 25, const std::vector<std::string>& runAs = {});
  AttachedSysop(const AttachedSysop&) = delete;
  AttachedSysop& operator=(const AttachedSysop&) = delete;
  ~AttachedSysop();

  SysopConsole& Pane() { return *pane_; }
  std::string ScreenText() const { return pane_->ScreenText(); }
  bool Shows(std::string_view utf8, Milliseconds timeout = kScreenWait);
  bool RowShows(int row, std::string_view utf8, Milliseconds timeout = kScreenWait);
  void Types(std::string_view bytes) { pane_->SendBytes(bytes); }
  void Alt(char key) { pane_->SendAlt(key); }
  void Detach() { Types("\x1d"); }  // Ctrl-]
  void Kill(int signal);
  // The client's exit status once it ended within the time.
  std::optional<int> WaitForExit(Milliseconds timeout = kScreenWait);

 private:
  std::string scratch_;
  CallerLine& line_;
  std::unique_ptr<SysopConsole> pane_;
  std::unique_ptr<ProcessWatch> client_;
};

}  // namespace vorn::e2e
