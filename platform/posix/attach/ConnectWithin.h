// A connect to a Unix socket that gives up in time: a door that is stopped
// or too busy to accept leaves its listen queue full, and a plain connect
// would wait for it as long as it stays so.
#pragma once

#include <sys/un.h>

#include <cstdint>

#include "platform/kernel/Kernel.h"

namespace vorn {

// Connects `fd` (a blocking stream socket) to `address` within `micros`;
// false with errno set otherwise, ETIMEDOUT when the time ran out.
bool ConnectWithin(Kernel& kernel, int fd, const sockaddr_un& address, int64_t micros);

}  // namespace vorn
