/*
 * Runs the door binary in its board mode and learns from its standard output where it listens. The
 * constructor waits for a complete line or the end of the process, then cuts the secret and the
 * port out of the text. Exchange builds on that, with a new connection for each request, over TCP
 * or the Unix socket. When no address was printed or no connection is made, the results are empty
 * strings.
 */
#include "tests/e2e/harness/SysopBoard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/e2e/harness/BbsHarness.h"
#include "tests/e2e/harness/CallerTerminal.h"
#include "tests/e2e/harness/LoopbackTcp.h"

namespace vorn::e2e {
namespace {

constexpr const char* kAddressStart = "http://127.0.0.1:";

int ConnectToUnixSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// Truncating matters because the constructor reads board.out back: an address left by an earlier
// board would pass for the new one's.
int OpenForWriting(const std::string& path) { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }

}  // namespace

SysopBoard::SysopBoard(const std::string& scratchDirectory, const std::string& socketFolder, const std::string& listenOn)
    : scratch_(scratchDirectory), listenOn_(listenOn) {
  const int output = OpenForWriting(scratch_ + "/board.out");
  const int errors = OpenForWriting(scratch_ + "/board.err");
  ChildLaunch launch;
  launch.argv = {VORN_DOOR_BINARY, "--board", socketFolder};
  if (listenOn_.empty()) {
    launch.argv.insert(launch.argv.end(), {"--port", "0"});
  } else {
    launch.argv.insert(launch.argv.end(), {"--socket", listenOn_});
  }
  launch.output = output;
  launch.errors = errors;
  process_ = std::make_unique<ChildProcess>(launch);
  ::close(output);
  ::close(errors);
  PollUntil(kScreenWait, [&] { return Printed().find('\n') != std::string::npos || !process_->Running(); },
            [] { ::usleep(10000); });
  const std::string printed = Printed();
  const size_t secret = printed.find("/?secret=");
  if (secret != std::string::npos) opening_ = printed.substr(secret, printed.find_first_of(" \n", secret) - secret);
  const size_t start = printed.find(kAddressStart);
  if (start == std::string::npos) return;
  address_ = printed.substr(start, printed.find('\n', start) - start);
  // stoi stops at the first character that is no digit, so "8080/?secret=abc" gives 8080.
  port_ = std::stoi(address_.substr(std::string(kAddressStart).size()));
}

std::string SysopBoard::Log() const { return ReadFile(scratch_ + "/board.err"); }
std::string SysopBoard::Printed() const { return ReadFile(scratch_ + "/board.out"); }

std::string SysopBoard::Exchange(const std::string& request) const {
  const int fd = listenOn_.empty() ? testing::ConnectToLoopback(AF_INET, static_cast<uint16_t>(port_))
                                   : ConnectToUnixSocket(listenOn_);
  if (fd < 0) return {};
  std::string answer;
  // MSG_NOSIGNAL turns a connection closed by the board into a failed send; a SIGPIPE could end
  // the test process.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    for (;;) {
      pollfd wait{fd, POLLIN, 0};
      // A silent board ends the loop after kScreenWait, and whatever had arrived by then is
      // returned.
      if (::poll(&wait, 1, static_cast<int>(kScreenWait.count())) <= 0) break;
      char bytes[4096];
      const ssize_t count = ::recv(fd, bytes, sizeof bytes, 0);
      if (count <= 0) break;
      answer.append(bytes, static_cast<size_t>(count));
      if (answer.starts_with("HTTP/1.1 101")) break;  // an upgraded connection stays open
    }
  }
  ::close(fd);
  return answer;
}

int HttpStatus(const std::string& answer) {
  if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
  // "HTTP/1.1 " is nine characters long, so the code is at 9 to 11, which is why 12 characters are
  // required: "HTTP/1.1 404 Not Found" gives 404.
  return std::stoi(answer.substr(9, 3));
}

}  // namespace vorn::e2e
