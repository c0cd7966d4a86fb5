// The drop-file error, shown before the library starts and before any caller
// is known, on the console VORN_CONSOLE names or on a descriptor of the
// sysop's (which one is the machine's choice: never the caller's line).
// The console gets the screen cleared; a terminal gets the line's bytes as
// CP437 glyphs, so no byte of it acts as a control.
#pragma once

#include <string>

#include "platform/Text.h"
#include "platform/posix/TerminalModes.h"

namespace vorn {

// False when the path cannot be opened for writing, or leads to what
// isTheCallers takes for the caller's terminal (which then gets nothing).
bool ShowErrorLineOnTerminal(const std::string& consolePath, TextView line, const CallersTerminalTest& isTheCallers);
void ShowErrorLineOn(int fd, TextView line);

}  // namespace vorn
