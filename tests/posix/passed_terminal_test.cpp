// An attached console's terminal, as the door takes it: a terminal passed
// with a hello that says its colours is drawn on, on an open file of the
// door's own, and let go with the watcher; anything else passed, or passed
// later, is closed and the picture stays in frames on the socket. And the
// console's side: it passes its terminal only to a door of the terminal's
// owner or root.
#include <gtest/gtest.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "app/DoorSocket.h"
#include "platform/attach/AttachProtocol.h"
#include "platform/posix/attach/AttachedWatcher.h"
#include "platform/posix/attach/WatcherLink.h"
#include "platform/posix/attach/PassedTerminal.h"
#include "platform/kernel/LinuxKernel.h"

namespace vorn {
namespace {

// Whatever waits on `fd` now, without waiting; "<end>" at its end (EIO on a
// terminal's master once no one holds the other side).
std::string WaitingOn(int fd) {
  char bytes[4096];
  const ssize_t count = ::read(fd, bytes, sizeof bytes);
  if (count == 0 || (count < 0 && errno == EIO)) return "<end>";
  return count < 0 ? "" : std::string(bytes, static_cast<size_t>(count));
}

// A terminal as the console holds it (blocking, as a shell leaves it), and
// the master the test reads what is drawn from.
struct Terminal {
  int master = -1, console = -1;
  Terminal() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    console = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~Terminal() {
    CloseConsolesEnd();
    ::close(master);
  }
  void CloseConsolesEnd() {
    if (console >= 0) ::close(console);
    console = -1;
  }
};

// A console's connection: the door's end of a socket pair, a newcomer's
// link until its hello makes it a watcher.
struct Connection {
  int console = -1;
  std::unique_ptr<WatcherLink> link;
  std::unique_ptr<AttachedWatcher> door;
  Connection() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    console = ends[1];
    link = std::make_unique<WatcherLink>(RealKernel(), ends[0]);
  }
  ~Connection() { ::close(console); }
  WatcherLink& Link() { return door ? door->Link() : *link; }
  // The console sends `frames` with `descriptor`; the door reads them.
  bool Sends(TextView frames, int descriptor) { return SendWithDescriptor(RealKernel(), console, frames, descriptor) && Link().Receive(); }
  // The door takes the console's hello, sent with `descriptor`.
  bool Greeted(int descriptor, bool saysColours = true) {
    Text hello;
    if (saysColours) {
      attach::AppendHelloWithTerminal(16, hello);
    } else {
      attach::AppendHello(attach::Type::kHello, hello);
    }
    if (!Sends(hello, descriptor)) return false;
    const auto frame = link->NextFrame();
    if (!frame) return false;
    link->StartWatching();
    door = WatcherFor(1, std::move(link), attach::HelloColours(*frame));
    return true;
  }
};

attach::ScreenModel Showing(TextView text) {
  attach::ScreenModel picture;
  picture.cursorColumn = static_cast<int>(text.size());
  for (size_t i = 0; i < text.size(); ++i) picture.video.bytes[2 * i] = text[i];
  return picture;
}

// The first frame's type byte of what waits on the console's end, if any.
std::optional<attach::Type> FrameWaitingOn(int fd) {
  const std::string waiting = WaitingOn(fd);
  if (waiting.empty() || waiting == "<end>") return std::nullopt;
  return static_cast<attach::Type>(waiting[0]);
}

TEST(PassedTerminalTest, ATerminalWithTheHelloIsDrawnOnAndLetGo) {
  Terminal terminal;
  Connection connection;
  ASSERT_TRUE(connection.Greeted(terminal.console));
  connection.door->Show(Showing("VORN"));
  EXPECT_NE(WaitingOn(terminal.master).find("VORN"), std::string::npos);
  EXPECT_EQ(WaitingOn(connection.console), "") << "no frames on the socket";
  EXPECT_EQ(::fcntl(terminal.console, F_GETFL) & O_NONBLOCK, 0) << "the console's own open file is left as it was";

  terminal.CloseConsolesEnd();
  EXPECT_EQ(WaitingOn(terminal.master), "") << "the door holds the terminal";
  connection.door.reset();
  EXPECT_EQ(WaitingOn(terminal.master), "<end>") << "let go, the door holds it no more";
}

TEST(PassedTerminalTest, WhatIsNoTerminalOrComesWithoutColoursIsRefused) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
  Connection other;
  Terminal terminal;
  const struct {
    int offered;
    bool saysColours;
  } cases[] = {{pipeEnds[1], true}, {other.console, true}, {terminal.console, false}};
  for (const auto& offer : cases) {
    Connection connection;
    ASSERT_TRUE(connection.Greeted(offer.offered, offer.saysColours));
    connection.door->Show(Showing("VORN"));
    EXPECT_EQ(FrameWaitingOn(connection.console), attach::Type::kScreen)
        << "the picture goes in frames; offered descriptor " << offer.offered;
  }
  ::close(pipeEnds[1]);
  EXPECT_EQ(WaitingOn(pipeEnds[0]), "<end>") << "the door kept no copy of the pipe";
  terminal.CloseConsolesEnd();
  EXPECT_EQ(WaitingOn(terminal.master), "<end>") << "the door kept no copy of the terminal";
  ::close(pipeEnds[0]);
}

TEST(PassedTerminalTest, ATerminalPassedAfterTheHelloIsClosed) {
  Terminal first, later;
  Connection connection;
  ASSERT_TRUE(connection.Greeted(first.console));
  Text key;
  attach::AppendKey({'a', false}, key);
  ASSERT_TRUE(connection.Sends(key, later.console));
  later.CloseConsolesEnd();
  EXPECT_EQ(WaitingOn(later.master), "<end>") << "the door kept no copy of the later one";
  ASSERT_TRUE(connection.Link().NextFrame());
  connection.door->Show(Showing("FIRST"));
  EXPECT_NE(WaitingOn(first.master).find("FIRST"), std::string::npos);
}

// A door run as nobody (a child that connects from nobody's user): it may
// have a terminal of nobody's, not one of root's. A door run as root may
// have either (the test runs as root).
TEST(PassedTerminalTest, OnlyADoorOfTheTerminalsOwnerOrRootMayHaveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a door as nobody";
  constexpr uid_t kNobody = 65534;
  Terminal roots, nobodys;
  ASSERT_EQ(::fchown(nobodys.console, kNobody, static_cast<gid_t>(-1)), 0);
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  EXPECT_TRUE(DoorMayHave(RealKernel(), pair[0], roots.console));
  EXPECT_TRUE(DoorMayHave(RealKernel(), pair[0], nobodys.console));
  ::close(pair[0]);
  ::close(pair[1]);

  const std::string path = "/tmp/vorn-passed-terminal-" + std::to_string(::getpid());
  const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::chmod(path.c_str(), 0777);
  ASSERT_EQ(::listen(listening, 1), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const int door = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool connected = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
                           ::connect(door, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    char byte;
    if (connected) (void)::read(door, &byte, 1);  // until the test is done
    ::_exit(connected ? 0 : 1);
  }
  const int fromNobody = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_FALSE(DoorMayHave(RealKernel(), fromNobody, roots.console));
  EXPECT_TRUE(DoorMayHave(RealKernel(), fromNobody, nobodys.console));
  ::close(fromNobody);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  ::close(listening);
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace vorn
