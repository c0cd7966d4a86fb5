// `vornsign --who [<folder>]`: the live calls whose console sockets are in
// the folder, one line a node (node, caller, where in the door, minutes
// left and on, watchers attached), in columns that line up. Each door is
// asked over its socket with a who request, which takes no watcher's place,
// and has a second to take the connection and a second to answer; a socket
// whose door is gone is skipped, and one that fails the client's checks or
// whose door does not answer is skipped with a line on standard error
// saying why. Every name in those lines shows as ShownForSysop.h shows it.
// Run as root, the calls of doors of other users, which root does not
// connect to, are listed beside with their user and how to ask as that user.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/attach/AttachProtocol.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// The table as printed, "no calls" when there are none; ends in a line end.
std::string WhoTable(std::vector<attach::CallListing> calls);

// A socket in the folder that belongs to another user's door.
struct OtherUsersCall {
  std::string folder;
  std::string socket;
  uid_t owner;
};

// Their node, user and the command that attaches as that user.
std::string OtherUsersTable(const std::vector<OtherUsersCall>& calls);

// The exit status: 0 once listed (none included, and no folder yet), 1
// when the folder cannot be read.
int RunWho(Kernel& kernel, const std::string& folder);

}  // namespace vorn
