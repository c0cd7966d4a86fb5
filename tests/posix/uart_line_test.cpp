// UART mode on a PTY pair: the door drives the near side as its serial
// device, the test is the caller on the far side. A PTY has no modem-control
// lines (TIOCMGET and TIOCMBIS fail with ENOTTY), so DTR is tested as far as
// it can be: the line stays usable across a drop and a raise.
#include <gtest/gtest.h>
#include <termios.h>

#include <string>

#include "platform/ProgramEnd.h"
#include "platform/posix/PosixMachine.h"
#include "tests/posix/PtyPair.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

PosixSettings DeviceOn(const std::string& path) {
  PosixSettings settings;
  settings.lines[1] = {LineKind::kDevice, -1, path};
  settings.console = "none";
  return settings;
}

// Idles as the door does until `count` received bytes wait.
bool IdleUntilReceived(PosixMachine& machine, int count) {
  for (int pass = 0; pass < 400; ++pass) {
    if (machine.SerialCharsWaiting() >= count) return true;
    machine.GiveUpTimeSlice();
  }
  return false;
}

void ExpectSameMode(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cflag, b.c_cflag);
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(cfgetospeed(&a), cfgetospeed(&b));
}

class UartLine : public ::testing::Test {
 protected:
  UartLine() : machine_(DeviceOn(pty_.NearPath())) { ::tcgetattr(pty_.NearFd(), &found_); }

  void OpenAsInitDoorDoes() {
    int16_t irq = 0;
    machine_.SerialOpen(1, irq, 0, 0, 0, 2, 0);
    machine_.SerialSetCarrierWatch(1);
  }

  testing::PtyPair pty_;
  PosixMachine machine_;
  termios found_{};
};

TEST_F(UartLine, ADevicePathIsNoFossilLine) { EXPECT_NE(machine_.FossilInit(0), kFossilSignature); }

TEST_F(UartLine, BytesBothWaysRawAndEightBit) {
  OpenAsInitDoorDoes();
  const std::string toCaller("hello\r\n\x80\xDB\xFF\x1b[0m", 13);
  testing::SendAndIdle(machine_, toCaller);
  EXPECT_EQ(pty_.ReadFor(toCaller), toCaller);  // no newline translation, all eight bits

  pty_.Type(std::string("ab\x03\x1b\xFE\x00", 6));  // Ctrl-C is a byte, not a signal
  ASSERT_TRUE(IdleUntilReceived(machine_, 6));
  for (const int expected : {int{'a'}, int{'b'}, 3, 27, 0xFE, 0}) EXPECT_EQ(machine_.SerialReadChar(), expected);
  EXPECT_EQ(machine_.SerialCharsWaiting(), 0);
  EXPECT_EQ(machine_.SerialCarrierLost(), 0);
}

TEST_F(UartLine, HandshakeSetAndSpeedKeptThenAllRestoredAtClose) {
  OpenAsInitDoorDoes();
  termios during{};
  ::tcgetattr(pty_.NearFd(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_NE(during.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&found_));

  machine_.SerialSetDtr(0);
  machine_.SerialSetDtr(1);
  testing::SendAndIdle(machine_, "still here");
  EXPECT_EQ(pty_.ReadFor("still here"), "still here");

  machine_.SerialClose();
  termios after{};
  ::tcgetattr(pty_.NearFd(), &after);
  ExpectSameMode(after, found_);
}

// A PTY keeps itself at 8 bits without parity whatever is asked, so only
// the speed and the flow control show here.
TEST_F(UartLine, SpeedAndFlowControlAskedForAreApplied) {
  int16_t irq = 0;
  machine_.SerialOpen(1, irq, 7, 'E', 9600, 1, 0);
  termios during{};
  ::tcgetattr(pty_.NearFd(), &during);
  EXPECT_EQ(cfgetospeed(&during), static_cast<speed_t>(B9600));
  EXPECT_NE(during.c_iflag & IXON, 0u);
  EXPECT_EQ(during.c_cflag & CRTSCTS, 0u);
  machine_.RestoreTerminals();
  termios after{};
  ::tcgetattr(pty_.NearFd(), &after);
  ExpectSameMode(after, found_);
}

TEST_F(UartLine, CarrierLostWhenTheFarSideCloses) {
  OpenAsInitDoorDoes();
  EXPECT_EQ(machine_.SerialCarrierLost(), 0);
  pty_.CloseFarSide();
  machine_.GiveUpTimeSlice();  // a wait wakes on the hang-up and looks at the line afresh
  EXPECT_NE(machine_.SerialCarrierLost(), 0);
  machine_.SerialSend(std::string(100000, 'x'));  // returns at once: carrier watch 1
  machine_.GiveUpTimeSlice();                     // a gone caller does not keep waking the wait
  EXPECT_EQ(machine_.SerialCharsWaiting(), 0);
}

TEST(UartLineOpen, ADeviceThatCannotBeOpenedIsCarrierLost) {
  PosixMachine machine(DeviceOn("/nonexistent/ttyS9"));
  int16_t irq = 0;
  machine.SerialOpen(1, irq, 0, 0, 0, 2, 0);
  EXPECT_NE(machine.SerialCarrierLost(), 0);
  machine.SerialSend("nothing to send to");
  EXPECT_EQ(machine.SerialCharsWaiting(), 0);
}

// Port 0 is a local call: the console is its only side.
TEST(NoPort, PortZeroDoesNothingUntilTheConsoleGoes) {
  testing::PtyPair console;
  PosixSettings settings;
  settings.console = console.NearPath();
  PosixMachine machine(settings);
  int16_t irq = 0;
  machine.SerialOpen(0, irq, 0, 0, 0, 2, 1);
  machine.SerialSetCarrierWatch(1);
  machine.SerialSend("to nobody");
  machine.SerialSetDtr(0);
  machine.SerialFlushInput();
  EXPECT_EQ(irq, 0);
  EXPECT_EQ(machine.SerialCharsWaiting(), 0);
  EXPECT_EQ(machine.SerialCarrierLost(), 0);
  console.CloseFarSide();
  console.CloseNearSide();
  machine.GiveUpTimeSlice();  // the wait wakes on the hang-up and reads the console
  EXPECT_NE(machine.SerialCarrierLost(), 0);
  machine.SerialClose();
}

TEST(NoPort, ALocalCallWithoutConsoleEndsAtOnce) {
  PosixSettings settings;
  settings.console = "none";
  PosixMachine machine(settings);
  int16_t irq = 0;
  try {
    machine.SerialOpen(0, irq, 0, 0, 0, 2, 1);
    ADD_FAILURE() << "the call went on with nobody on either side";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
}

}  // namespace
}  // namespace vorn
