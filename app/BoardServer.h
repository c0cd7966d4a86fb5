// `vornsign --board [FOLDER] [--port N | --socket PATH]`: the sysop's board
// in a browser. One process connects to every node socket in the folder
// (BoardCalls), serves the page on the loopback (127.0.0.1, port
// kDefaultBoardPort unless told) or on a Unix socket of its own, and for
// each open page watches the call it picks, as an attached console in
// frames does (BoardLivePage). It prints the address to open, with a
// one-time secret in it (BoardGate). The web stack is Boost.Beast over
// Boost.Asio: one thread, one event loop for the browsers and the doors.
#pragma once

#include <string>

#include "platform/kernel/Kernel.h"

namespace vorn {

inline constexpr int kDefaultBoardPort = 8437;

struct BoardAddress {
  int port = kDefaultBoardPort;  // 0: any free port, the one taken is printed
  std::string socketPath;        // when set, a Unix socket instead of the port
};

// Runs until SIGINT, SIGTERM or SIGHUP: status 0; 1 when the address cannot be taken.
int RunBoard(Kernel& kernel, const std::string& folder, const BoardAddress& address);

}  // namespace vorn
