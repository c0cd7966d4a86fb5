// app/: the program: its entry (main.cpp), start-up, screens, menu, player
// list, and the attach client.
//
// `vornsign --attach <socket>`: the sysop's console for a call the BBS
// started headless, run from any terminal. It speaks to the door through
// DoorClient (a socket that passes DoorSocket's checks), draws the copy of
// the door's cell buffer it keeps with the console renderer for this
// terminal, and sends the sysop's keys as the local keyboard's. From the door it shows nothing but
// those cells, the shell this console started and the one-line end notice.
// Ctrl-] detaches and leaves the call running; the end of the call is shown
// and ends the client. A door that does not take the connection, or does not
// welcome the console, within kDoorAnswerMicros is given up on.
#pragma once

#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

inline constexpr char kDetachKey = 0x1D;  // Ctrl-]

// The exit status: 0 once detached or the call has ended, 1 when the door
// could not be reached or went away without a word.
int RunAttachClient(Kernel& kernel, const std::string& socketPath);

}  // namespace vorn
