// The checks of a door's console socket that DoorClient connects through,
// for every sysop's tool: before a byte is sent, the socket's path must be one no
// other user can redirect (every component from /, the socket itself owned
// by this user or root, no symbolic link in its place), and the process that
// answers must run as this user or root. So a socket another user planted or
// pointed elsewhere never gets the sysop's keys.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

// The folder the README recommends for the doors' sockets, one per node.
inline constexpr const char* kDefaultSocketFolder = "/run/vornsign";

// How long a door may take to take a connection, and again to answer it: a
// door that is stopped or this busy is told of rather than waited for.
inline constexpr int64_t kDoorAnswerMicros = 1'000'000;
inline constexpr const char* kNoAnswer = "the door did not answer";

// Why the socket cannot be connected to, or trusted.
struct DoorRefusal {
  std::string why;
  bool stale = false;  // a socket nobody listens on: its door is gone
};

// A connected descriptor, or -1 with `refusal` filled in (kNoAnswer when the
// door did not take the connection within kDoorAnswerMicros).
int ConnectToDoor(Kernel& kernel, const std::string& path, DoorRefusal& refusal);

// Whether the door answering on `socket` may be handed `descriptor`: its
// user is root or owns the file (a terminal it could open itself), so
// passing it gives the door no right it lacks.
bool DoorMayHave(Kernel& kernel, int socket, int descriptor);

// The user that owns the socket at `path`, reached through no link another
// user could have made, when that is a user other than this one and root:
// whose door it is, for root to be told how to ask as that user. Nothing is
// connected to.
std::optional<uid_t> OtherUsersSocket(Kernel& kernel, const std::string& path);

// "<folder>/node<N>" for a node number given on the command line.
std::string NodeSocketPath(const std::string& folder, const std::string& node);

}  // namespace vorn
