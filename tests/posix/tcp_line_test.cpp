// A caller on a TCP connection, however the line comes to the door (its
// standard input and output, as socat's EXEC with nofork and systemd's
// Accept=yes hand it over; a descriptor VORN_COM1 names; a DOOR32.SYS
// socket): the door's side sends without Nagle's delay for the call, and
// is as it was found once the line is closed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/posix/PosixMachine.h"
#include "tests/posix/ChildProcess.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

using testing::Headless;
using testing::IdleUntil;
using testing::LineSettings;
using testing::OpenAsFossil;
using testing::SendAndIdle;
using testing::SocketPair;

enum class HandedAs { kStdio, kTelnetStdio, kDescriptor, kTelnetDescriptor, kDoor32Socket };

struct TcpCase {
  const char* name;
  HandedAs handedAs;
  int family;
};

void PrintTo(const TcpCase& c, std::ostream* out) { *out << c.name; }

int NoDelay(int fd) {
  int on = -1;
  socklen_t size = sizeof on;
  ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size);
  return on;
}

// The door's settings with COM1 on the connection's door end, as the case
// hands it over; a DOOR32.SYS socket is adopted once the machine is made.
PosixSettings SettingsFor(HandedAs handedAs, int door) {
  const std::string telnet(kTelnetProtocol);
  switch (handedAs) {
    case HandedAs::kTelnetStdio: return LineSettings({LineKind::kStdio, kUnusableDescriptor, {}, telnet});
    case HandedAs::kDescriptor: return LineSettings({LineKind::kDescriptor, door, {}});
    case HandedAs::kTelnetDescriptor: return LineSettings({LineKind::kDescriptor, door, {}, telnet});
    default: return Headless();
  }
}

// What the caller reads until `tail` has come (telnet's offers come first).
bool CallerReads(int caller, const std::string& tail) {
  std::string got;
  char buffer[256];
  while (got.size() < tail.size() || got.compare(got.size() - tail.size(), tail.size(), tail) != 0) {
    const ssize_t n = ::recv(caller, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

class TcpLine : public ::testing::TestWithParam<TcpCase> {};

// The door runs in a child (its standard input and output may be the
// line); the test holds the same connection's door end and reads the
// option there, while the call runs and after the line closed.
TEST_P(TcpLine, TheDoorsSideSendsWithoutDelayForTheCall) {
  SocketPair line(GetParam().family);
  if (line.door() < 0) GTEST_SKIP() << "no loopback of this family here";
  ASSERT_EQ(NoDelay(line.door()), 0) << "a new connection waits for Nagle";
  const HandedAs handedAs = GetParam().handedAs;
  testing::ChildProcess door([&] {
    if (handedAs == HandedAs::kStdio || handedAs == HandedAs::kTelnetStdio) {
      ::dup2(line.door(), STDIN_FILENO);
      ::dup2(line.door(), STDOUT_FILENO);
    }
    PosixMachine machine(SettingsFor(handedAs, line.door()));
    if (handedAs == HandedAs::kDoor32Socket) machine.SerialAdoptLine(1, line.door(), kTelnetProtocol);
    OpenAsFossil(machine);
    SendAndIdle(machine, "ready");
    const bool keyCame = IdleUntil(machine, [&] { return machine.SerialCharsWaiting() > 0; });
    machine.SerialClose();
    machine.RestoreTerminals();
    return keyCame ? 0 : 1;
  });
  ASSERT_TRUE(CallerReads(line.caller(), "ready"));
  EXPECT_EQ(NoDelay(line.door()), 1) << "set on the door's side while the call runs";
  ::send(line.caller(), "k", 1, 0);
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the line carried the caller's key";
  EXPECT_EQ(NoDelay(line.door()), 0) << "put back as found when the line closed";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TcpLine,
    ::testing::Values(TcpCase{"Stdio", HandedAs::kStdio, AF_INET}, TcpCase{"TelnetStdio", HandedAs::kTelnetStdio, AF_INET},
                      TcpCase{"Descriptor", HandedAs::kDescriptor, AF_INET},
                      TcpCase{"TelnetDescriptor", HandedAs::kTelnetDescriptor, AF_INET},
                      TcpCase{"Door32Socket", HandedAs::kDoor32Socket, AF_INET},
                      TcpCase{"StdioIpv6", HandedAs::kStdio, AF_INET6},
                      TcpCase{"DescriptorIpv6", HandedAs::kDescriptor, AF_INET6}),
    [](const auto& info) { return std::string(info.param.name); });

// A line the door finds sending without delay already keeps it so.
TEST(TcpLineFoundWithoutDelay, StaysSoAfterTheCall) {
  SocketPair line(AF_INET);
  ASSERT_GE(line.door(), 0);
  const int on = 1;
  ::setsockopt(line.door(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  {
    PosixMachine machine(LineSettings({LineKind::kDescriptor, line.door(), {}}));
    OpenAsFossil(machine);
    machine.SerialClose();
  }
  EXPECT_EQ(NoDelay(line.door()), 1);
}

}  // namespace
}  // namespace vorn
