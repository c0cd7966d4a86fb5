// The sysop's shell, run interactively on the console terminal in its normal
// mode. The door waits for it; Ctrl-C and Ctrl-Z typed in the shell do not
// reach the door. An end asked for meanwhile (SIGTERM) hangs the shell up.
#pragma once

#include <string>

namespace vorn {

struct ShellRun {
  std::string shell;            // program to run
  std::string terminalPath;     // the console terminal it runs on
  int terminalFd;               // the door's descriptor for it
  bool controllingTerminal;     // the console is the door's controlling terminal
};

void RunShellOnConsole(const ShellRun& run);

}  // namespace vorn
