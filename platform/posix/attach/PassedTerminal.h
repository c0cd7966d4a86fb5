// An attached console passes its terminal with its hello, so that the door
// draws on it directly: the picture then reaches the sysop's terminal with
// no process between, as on the door's own console. The door takes it with
// the hello only, and only a terminal, which it opens afresh for writing
// alone (its own open file, non-blocking, never its controlling terminal);
// it never reads from it. Anything else passed is closed.
#pragma once

#include <sys/types.h>

#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// Sends `bytes` with `descriptor` attached, without blocking; false unless
// every byte went.
bool SendWithDescriptor(Kernel& kernel, int socket, TextView bytes, int descriptor);

// Receives what has come, without blocking, as recv() does; a descriptor
// that came with it goes to `descriptor` (close-on-exec), else -1 (any more
// are closed).
ssize_t ReceiveWithDescriptor(Kernel& kernel, int socket, char* bytes, size_t size, int& descriptor);

// The passed descriptor, when it is a terminal, reopened for the door's
// drawing; -1 for anything else, or a terminal the door may not open. The
// passed descriptor is closed either way.
int TakeAsTerminal(Kernel& kernel, int passed);

}  // namespace vorn
