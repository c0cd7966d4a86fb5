// The sysop's console: a tmux session (80 x 25 unless asked otherwise, no
// status line) whose one pane runs a command and stays after it ends, so its
// last screen can still be read. Its server is its own (socket in the
// session's scratch folder, killed when the console is dropped) or one that
// many consoles share, as on a machine that runs many nodes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/Process.h"

namespace vorn::e2e {

// A tmux server with its socket and settings in a folder; killed when dropped.
class TmuxServer {
 public:
  explicit TmuxServer(const std::string& directory);
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;
  ~TmuxServer();

  CommandResult Run(std::vector<std::string> args) const;
  std::string NewSession(const std::string& command, int columns = 80, int rows = 25);  // its name
  pid_t Pid() const;                                    // the server's process, once a session runs

 private:
  std::string socket_;
  std::string config_;
  int sessions_ = 0;
};

class SysopConsole {
 public:
  // On a server of its own.
  SysopConsole(const std::string& scratchDirectory, const std::string& command, int columns = 80, int rows = 25);
  SysopConsole(TmuxServer& shared, const std::string& command);
  SysopConsole(const SysopConsole&) = delete;
  SysopConsole& operator=(const SysopConsole&) = delete;
  ~SysopConsole();

  std::vector<std::string> Capture() const;  // 25 rows, UTF-8, trailing blanks removed
  std::string Row(int row) const;            // 1-based
  std::string ScreenText() const;            // the 25 rows, one line each
  void SendBytes(std::string_view bytes) const;  // as typed on the sysop's keyboard
  void SendAlt(char key) const { SendBytes(std::string("\x1b") + key); }
  bool Shows(std::string_view utf8) const;
  bool ShowsAcrossWraps(std::string_view utf8) const;  // a line the terminal wrapped counts as one
  // From now on, every byte the pane's command writes is appended to `file`.
  void KeepOutputIn(const std::string& file) const;
  std::string TerminalPath() const;              // the pane's terminal device
  void Resize(int columns, int rows) const;      // as the sysop resizing the window
  void KillServer() const;                       // the sysop's terminal goes away (its session, when shared)

 private:
  CommandResult Tmux(std::vector<std::string> args) const { return server_->Run(std::move(args)); }

  std::unique_ptr<TmuxServer> own_;
  TmuxServer* server_;
  std::string session_;
};

}  // namespace vorn::e2e
