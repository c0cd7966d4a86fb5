// The door's frames to an attached console go through a pipe of the
// console's own when it offers one: a pipe is written and read for less than
// the socket, and wakes its reader sooner, which is most of what the
// attached view costs beyond the local console. The console passes the
// pipe's write end with its hello; the door takes it with the hello only,
// and only a pipe's write end. Keys, sizes and the end of the connection
// stay on the socket.
#pragma once

#include <sys/types.h>

#include "platform/Text.h"

namespace vorn {

// Sends `bytes` with `descriptor` attached, without blocking; false unless
// every byte went.
bool SendWithDescriptor(int socket, TextView bytes, int descriptor);

// Receives what has come, without blocking, as recv() does; a descriptor
// that came with it goes to `descriptor` (close-on-exec), else -1 (any more
// are closed).
ssize_t ReceiveWithDescriptor(int socket, char* bytes, size_t size, int& descriptor);

// A pipe's write end, made non-blocking; false (and left alone) for anything else.
bool TakeAsFramePipe(int descriptor);

}  // namespace vorn
