// What terminfo says about the console's terminal type ($TERM): how many
// colours it has and how it enters and leaves its full-screen mode. Kept in
// one file because terminfo's header defines macros with common names.
#pragma once

#include "platform/Text.h"
#include "platform/kernel/Kernel.h"
#include "platform/posix/console/ConsoleRenderer.h"

namespace vorn {

struct TerminalTraits {
  ColourDepth depth = ColourDepth::kEightColours;  // an unknown terminal gets eight colours
  Text enterFullScreen;
  Text leaveFullScreen;
};

// The type is $TERM as the kernel's environment has it; terminfo's own files
// are read by ncurses.
TerminalTraits LookUpTerminalTraits(Kernel& kernel, int fd);

}  // namespace vorn
