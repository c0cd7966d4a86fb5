// A line the drop file hands over as an inherited descriptor: it becomes
// COM1 unless VORN_COM1 names the line, and a descriptor that is not open,
// negative, or one the program opened itself (close-on-exec) is a line that
// cannot be opened, so the call ends as carrier lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix/PosixMachine.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

using testing::Headless;
using testing::IdleUntil;
using testing::LineSettings;
using testing::OpenAsFossil;
using testing::ReadSocket;
using testing::SendAndIdle;
using testing::SocketPair;

TEST(AdoptedLine, TheHandedOverDescriptorIsComOne) {
  SocketPair line;
  PosixMachine machine(Headless());
  machine.SerialAdoptLine(1, line.door(), kRawProtocol);
  EXPECT_EQ(machine.FossilInit(0), kFossilSignature);
  OpenAsFossil(machine);
  SendAndIdle(machine, "hello");
  EXPECT_EQ(ReadSocket(line.caller(), 5), "hello");
  ::send(line.caller(), "k", 1, 0);
  ASSERT_TRUE(IdleUntil(machine, [&] { return machine.SerialCharsWaiting() > 0; }));
  EXPECT_EQ(machine.SerialReadChar(), 'k');
  EXPECT_EQ(machine.SerialCarrierLost(), 0);
}

TEST(AdoptedLine, ALineNamedInTheSettingsWins) {
  SocketPair handed, named;
  PosixMachine machine(LineSettings({LineKind::kDescriptor, named.door(), {}}));
  machine.SerialAdoptLine(1, handed.door(), kTelnetProtocol);
  OpenAsFossil(machine);
  SendAndIdle(machine, "to the named line");
  EXPECT_EQ(ReadSocket(named.caller(), 17), "to the named line");
  char byte = 0;
  EXPECT_EQ(::recv(handed.caller(), &byte, 1, MSG_DONTWAIT), -1) << "nothing on the handed-over line";
}

TEST(AdoptedLine, TheProtocolGoesWithTheLine) {
  PosixSettings settings;
  settings.AdoptLine(1, 9, kTelnetProtocol);
  settings.AdoptLine(2, 10, kRawProtocol);
  EXPECT_EQ(settings.LineFor(1).kind, LineKind::kDescriptor);
  EXPECT_EQ(settings.LineFor(1).descriptor, 9);
  EXPECT_EQ(settings.LineFor(1).protocol, kTelnetProtocol);
  EXPECT_EQ(settings.LineFor(2).protocol, kRawProtocol);
}

// Standard input and output, as a host that runs the door there hands it
// over, never overrides a line the sysop named; the caller of a drop file
// that names no port is served on the first port that is standard input and
// output.
TEST(AdoptedLine, StandardInputAndOutputAsHostsHandThemOver) {
  PosixSettings settings;
  settings.lines[1] = ParseLineSetting("/dev/ttyS0");
  settings.AdoptStandardIo(1);
  settings.AdoptStandardIo(2);
  EXPECT_EQ(settings.LineFor(1).kind, LineKind::kDevice);
  EXPECT_EQ(settings.LineFor(2).kind, LineKind::kStdio);
  EXPECT_EQ(settings.StandardIoPort(), 2);
  settings.lines[2] = ParseLineSetting("fd:7");
  settings.lines[3] = ParseLineSetting("telnet:stdio");
  EXPECT_EQ(settings.StandardIoPort(), 3) << "a telnet line on standard input and output is one too";
  EXPECT_EQ(PosixSettings{}.StandardIoPort(), 1);
}

// DOOR32.SYS comm type 2 hands over a telnet socket: the door opens it with
// its offers, takes IAC commands out of the keys and doubles its own 255.
// Under Synchronet the socket is its passthru, which carries the caller's
// keys already decoded and takes the door's bytes as they are: no offer, a
// typed 255 is a key, and a 255 goes out once.
TEST(AdoptedLine, ATelnetSocketSpeaksTelnetExceptSynchronetsPassthru) {
  struct Case {
    const char* host;
    bool synchronet;
    std::string opening;  // what the caller gets before the door's text
    std::string sent;     // the door's 255 on the wire
    char key;             // the first key of the caller's 255 241 k (IAC NOP k in telnet)
  };
  const Case cases[] = {
      {"another host", false, "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03", "\xff\xff", 'k'},
      {"Synchronet", true, "", "\xff", '\xff'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    SocketPair line;
    PosixSettings settings = Headless();
    settings.host.synchronet = c.synchronet;
    PosixMachine machine(settings);
    machine.SerialAdoptLine(1, line.door(), kTelnetProtocol);
    OpenAsFossil(machine);
    SendAndIdle(machine, "\xff");
    EXPECT_EQ(ReadSocket(line.caller(), c.opening.size() + c.sent.size()), c.opening + c.sent);
    ::send(line.caller(), "\xff\xf1k", 3, 0);
    ASSERT_TRUE(IdleUntil(machine, [&] { return machine.SerialCharsWaiting() > 0; }));
    EXPECT_EQ(machine.SerialReadChar(), static_cast<uint8_t>(c.key));
  }
}

TEST(AdoptedLine, ADescriptorNotInheritedIsALostLine) {
  SocketPair own;
  ::fcntl(own.door(), F_SETFD, FD_CLOEXEC);  // as every descriptor the door opens itself
  SocketPair closed;
  const int closedNumber = closed.door();
  ::close(closed.ends[1]);
  closed.ends[1] = -1;
  for (const int descriptor : {closedNumber, own.door()}) {
    SCOPED_TRACE(descriptor);
    PosixMachine machine(Headless());
    machine.SerialAdoptLine(1, descriptor, kRawProtocol);
    OpenAsFossil(machine);
    EXPECT_NE(machine.SerialCarrierLost(), 0);
    machine.SerialSend("nothing");
    EXPECT_EQ(machine.SerialCharsWaiting(), 0);
  }
  char byte = 0;
  EXPECT_EQ(::recv(own.caller(), &byte, 1, MSG_DONTWAIT), -1) << "the door's own descriptor was left alone";
}

}  // namespace
}  // namespace vorn
