// The drop-file error, shown before the library starts and before any caller
// is known, on the console VORN_CONSOLE names or on a descriptor of the
// sysop's (which one is the machine's choice: never the caller's line).
// The console gets the screen cleared; the line is shown as ShownForSysop.h
// shows outside text, so no byte of it acts on a terminal, now or when the
// file it went to is read.
#pragma once

#include <string>

#include "platform/Text.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {

// False when the path cannot be opened for writing, or leads to what
// isTheCallers takes for the caller's terminal (which then gets nothing).
bool ShowErrorLineOnTerminal(Kernel& kernel, const std::string& consolePath, TextView line,
                             const CallersTerminalTest& isTheCallers);
void ShowErrorLineOn(Kernel& kernel, int fd, TextView line);

}  // namespace vorn
