// The sysop's console: a private tmux server (its socket in the session's
// scratch folder, 80 x 25 unless asked otherwise, no status line) whose one
// pane runs a command and stays after it ends, so its last screen can still
// be read. The server is killed when this is dropped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

class SysopConsole {
 public:
  SysopConsole(const std::string& scratchDirectory, const std::string& command, int columns = 80, int rows = 25);
  SysopConsole(const SysopConsole&) = delete;
  SysopConsole& operator=(const SysopConsole&) = delete;
  ~SysopConsole();

  std::vector<std::string> Capture() const;  // 25 rows, UTF-8, trailing blanks removed
  std::string Row(int row) const;            // 1-based
  void SendBytes(std::string_view bytes) const;  // as typed on the sysop's keyboard
  void SendAlt(char key) const { SendBytes(std::string("\x1b") + key); }
  bool Shows(std::string_view utf8) const;
  bool ShowsAcrossWraps(std::string_view utf8) const;  // a line the terminal wrapped counts as one
  // From now on, every byte the pane's command writes is appended to `file`.
  void KeepOutputIn(const std::string& file) const;
  std::string TerminalPath() const;              // the pane's terminal device
  void Resize(int columns, int rows) const;      // as the sysop resizing the window
  void KillServer() const;                       // the sysop's terminal goes away

 private:
  CommandResult Tmux(std::vector<std::string> args) const;
  std::string socket_;
};

}  // namespace vorn::e2e
