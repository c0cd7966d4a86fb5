// A line the drop file hands over as an inherited descriptor: it becomes
// COM1 unless VORN_COM1 names the line, and a descriptor that is not open,
// negative, or one the program opened itself (close-on-exec) is a line that
// cannot be opened, so the call ends as carrier lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/posix/PosixMachine.h"

namespace vorn {
namespace {

struct SocketPair {
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); }  // inheritable, as a BBS leaves it
  ~SocketPair() {
    for (const int fd : ends) ::close(fd);
  }
  int caller() const { return ends[0]; }
  int door() const { return ends[1]; }
  int ends[2] = {-1, -1};
};

PosixSettings Headless() {
  PosixSettings settings;
  settings.console = "none";
  return settings;
}

void OpenComOne(PosixMachine& machine) {
  int16_t irq = 0;
  machine.SerialOpen(1, irq, 0, 0, 0, 2, 1);
  machine.SerialSetCarrierWatch(1);
}

std::string Received(int fd, size_t count) {
  std::string got(count, '\0');
  size_t have = 0;
  while (have < count) {
    const ssize_t n = ::recv(fd, got.data() + have, count - have, 0);
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  got.resize(have);
  return got;
}

TEST(AdoptedLine, TheHandedOverDescriptorIsComOne) {
  SocketPair line;
  PosixMachine machine(Headless());
  machine.SerialAdoptLine(1, line.door(), false);
  EXPECT_EQ(machine.FossilInit(0), kFossilSignature);
  OpenComOne(machine);
  machine.SerialSend("hello");
  EXPECT_EQ(Received(line.caller(), 5), "hello");
  ::send(line.caller(), "k", 1, 0);
  for (int pass = 0; pass < 400 && machine.SerialCharsWaiting() == 0; ++pass) machine.GiveUpTimeSlice();
  EXPECT_EQ(machine.SerialReadChar(), 'k');
  EXPECT_EQ(machine.SerialCarrierLost(), 0);
}

TEST(AdoptedLine, ALineNamedInTheSettingsWins) {
  SocketPair handed, named;
  PosixSettings settings = Headless();
  settings.lines[1] = {LineKind::kDescriptor, named.door(), {}};
  PosixMachine machine(settings);
  machine.SerialAdoptLine(1, handed.door(), true);
  OpenComOne(machine);
  machine.SerialSend("to the named line");
  EXPECT_EQ(Received(named.caller(), 17), "to the named line");
  char byte = 0;
  EXPECT_EQ(::recv(handed.caller(), &byte, 1, MSG_DONTWAIT), -1) << "nothing on the handed-over line";
}

TEST(AdoptedLine, TheTelnetFlagGoesWithTheLine) {
  PosixSettings settings;
  settings.AdoptLine(1, 9, true);
  settings.AdoptLine(2, 10, false);
  EXPECT_EQ(settings.LineFor(1).kind, LineKind::kDescriptor);
  EXPECT_EQ(settings.LineFor(1).descriptor, 9);
  EXPECT_TRUE(settings.LineFor(1).telnet);
  EXPECT_FALSE(settings.LineFor(2).telnet);
}

TEST(AdoptedLine, ADescriptorNotInheritedIsALostLine) {
  SocketPair own;
  ::fcntl(own.door(), F_SETFD, FD_CLOEXEC);  // as every descriptor the door opens itself
  SocketPair closed;
  const int closedNumber = closed.door();
  ::close(closed.ends[1]);
  closed.ends[1] = -1;
  for (const int descriptor : {-1, -7, closedNumber, own.door()}) {
    SCOPED_TRACE(descriptor);
    PosixMachine machine(Headless());
    machine.SerialAdoptLine(1, descriptor, false);
    OpenComOne(machine);
    EXPECT_NE(machine.SerialCarrierLost(), 0);
    machine.SerialSend("nothing");
    EXPECT_EQ(machine.SerialCharsWaiting(), 0);
  }
  char byte = 0;
  EXPECT_EQ(::recv(own.caller(), &byte, 1, MSG_DONTWAIT), -1) << "the door's own descriptor was left alone";
}

}  // namespace
}  // namespace vorn
