// The sysop's shell on a terminal of its own: a PTY whose master the door
// keeps and relays to the sysop, the shell in a new session with the PTY's
// slave as its controlling terminal, so it has job control whatever terminal
// the sysop sits at, and neither the door nor the caller's line shares its
// terminal or its signals. The shell inherits no descriptor of the door.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

struct ShellWindow {
  unsigned short rows = 25;
  unsigned short columns = 80;
  bool operator==(const ShellWindow&) const = default;
};

class ShellSession {
 public:
  explicit ShellSession(Kernel& kernel) : kernel_(kernel) {}
  ~ShellSession() { HangUp(); }
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  // Runs `shell` interactively on a new PTY of this window size; false when
  // no PTY or process could be made or the shell could not be run, and
  // WhyNotStarted then says so ("/bin/nosh cannot be run: No such file or directory").
  bool Start(const std::string& shell, ShellWindow window);
  const std::string& WhyNotStarted() const { return whyNotStarted_; }

  int Master() const { return master_; }        // non-blocking; -1 once closed
  int ExitWatch() const { return exitWatch_; }  // turns readable when the shell has ended
  bool Ended();                                 // the shell has ended (and is reaped)
  void Resize(ShellWindow window);

  // As a terminal hang-up does: the shell's session is sent SIGHUP and the
  // PTY closed; whatever of the session is left after a short grace is
  // killed. Later calls do nothing.
  void HangUp();
  // After the shell ended by itself: the PTY closed, as when a terminal
  // window is closed; jobs the sysop left running in the background stay.
  void Close();

 private:
  void CloseDescriptors();
  bool WaitForEnd(int64_t micros);

  bool Started(int execReport, const std::string& shell);

  Kernel& kernel_;
  std::string whyNotStarted_;
  int master_ = -1;
  int exitWatch_ = -1;
  pid_t shell_ = -1;
  bool reaped_ = true;
};

}  // namespace vorn
