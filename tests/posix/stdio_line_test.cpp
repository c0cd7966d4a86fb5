// Lines the BBS set up: an inherited socket (fd:N) and the caller on standard
// input and output. A caller who hangs up is carrier lost, never a dead or
// hanging door; SIGTERM ends the program with status 0 and terminals restored.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>

#include <string>

#include "platform/ProgramEnd.h"
#include "platform/posix/PosixMachine.h"
#include "tests/posix/ChildProcess.h"
#include "tests/posix/PtyPair.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

using testing::IdleUntil;
using testing::LineSettings;
using testing::OpenAsFossil;
using testing::ReadSocket;

class SocketLine : public ::testing::Test {
 protected:
  SocketLine() { machine_.emplace(LineSettings({LineKind::kDescriptor, line_.door(), {}})); }
  int caller() const { return line_.caller(); }

  testing::SocketPair line_;
  std::optional<PosixMachine> machine_;  // destroyed before the line it uses
};

TEST_F(SocketLine, AFossilLineCarriesBytesBothWays) {
  EXPECT_EQ(machine_->FossilInit(0), kFossilSignature);
  int16_t irq = 0;
  machine_->SerialOpen(1, irq, 0, 0, 0, 2, 1);
  EXPECT_EQ(irq, kFossilSignature);
  testing::SendAndIdle(*machine_, "welcome\xFE");
  EXPECT_EQ(ReadSocket(caller(), 8), "welcome\xFE");
  ::send(caller(), "yes", 3, 0);
  ASSERT_TRUE(IdleUntil(*machine_, [&] { return machine_->SerialCharsWaiting() >= 3; }));
  EXPECT_EQ(machine_->SerialReadChar(), 'y');
  machine_->SerialFlushInput();
  EXPECT_EQ(machine_->SerialCharsWaiting(), 0);
  EXPECT_EQ(machine_->SerialCarrierLost(), 0);
}

TEST_F(SocketLine, ACallerWhoClosesIsCarrierLostAndSendsDoNotKill) {
  OpenAsFossil(*machine_, 0);
  ::close(line_.ends[0]);
  line_.ends[0] = -1;
  EXPECT_NE(machine_->SerialCarrierLost(), 0);
  for (int i = 0; i < 10; ++i) machine_->SerialSend(std::string(70000, 'x'));  // EPIPE, not SIGPIPE
  EXPECT_EQ(machine_->SerialCharsWaiting(), 0);
}

TEST_F(SocketLine, ACallerWhoStopsReadingDoesNotHangASend) {
  OpenAsFossil(*machine_);
  ::shutdown(caller(), SHUT_RD);  // the peer takes nothing more: the send fails instead of waiting
  machine_->SerialSend(std::string(1 << 20, 'x'));
  EXPECT_NE(machine_->SerialCarrierLost(), 0);
}

TEST_F(SocketLine, DroppingDtrDisconnectsTheCaller) {
  OpenAsFossil(*machine_);
  machine_->SerialSetDtr(0);
  char byte = 0;
  EXPECT_EQ(::recv(caller(), &byte, 1, 0), 0);  // end of file at the caller's side
  machine_->SerialSetDtr(1);
  EXPECT_NE(machine_->SerialCarrierLost(), 0);
}

// The caller on the child's standard input and output through pipes.
TEST(StdioLine, AHangUpOnPipesIsCarrierLossNotDeath) {
  int toDoor[2], fromDoor[2];
  ASSERT_EQ(::pipe(toDoor), 0);
  ASSERT_EQ(::pipe(fromDoor), 0);
  testing::ChildProcess door([&] {
    ::dup2(toDoor[0], STDIN_FILENO);
    ::dup2(fromDoor[1], STDOUT_FILENO);
    for (const int fd : {toDoor[0], toDoor[1], fromDoor[0], fromDoor[1]}) ::close(fd);
    PosixMachine machine(LineSettings({}));
    OpenAsFossil(machine, 0);
    machine.SerialSend("ready");
    bool lost = false;
    for (int pass = 0; pass < 400 && !lost; ++pass) {
      machine.SerialSend("more for a caller who is gone");
      lost = machine.SerialCarrierLost() != 0;
      machine.GiveUpTimeSlice();
    }
    machine.RestoreTerminals();
    return lost ? 0 : 1;
  });
  ::close(toDoor[0]);
  ::close(fromDoor[1]);
  char ready[5];
  EXPECT_EQ(::read(fromDoor[0], ready, sizeof ready), 5);
  ::close(fromDoor[0]);  // the caller hangs up: reading end first, then writing end
  ::close(toDoor[1]);
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The caller on a PTY that is the child's controlling terminal: closing the
// far side hangs it up (SIGHUP), which must be carrier loss. The terminal's
// mode is put back at the end.
TEST(StdioLine, AHangUpOfTheCallersTerminalIsCarrierLoss) {
  testing::PtyPair pty;
  termios found{};
  ::tcgetattr(pty.NearFd(), &found);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  testing::ChildProcess door([&] {
    ::close(pty.FarFd());  // only the parent holds the caller's side
    ::setsid();
    ::ioctl(pty.NearFd(), TIOCSCTTY, 0);
    ::dup2(pty.NearFd(), STDIN_FILENO);
    ::dup2(pty.NearFd(), STDOUT_FILENO);
    PosixMachine machine(LineSettings({}));
    OpenAsFossil(machine);
    termios during{};
    ::tcgetattr(STDIN_FILENO, &during);
    const char raw = (during.c_lflag & (ICANON | ECHO)) == 0 ? 'r' : 'c';
    [[maybe_unused]] auto n = ::write(report[1], &raw, 1);
    machine.SerialSend("ready");
    const bool lost = IdleUntil(machine, [&] { return machine.SerialCarrierLost() != 0; });
    machine.RestoreTerminals();
    return lost ? 0 : 1;
  });
  char raw = 0;
  EXPECT_EQ(::read(report[0], &raw, 1), 1);
  EXPECT_EQ(raw, 'r');
  EXPECT_NE(pty.ReadFor("ready").find("ready"), std::string::npos);
  pty.CloseFarSide();
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// SIGTERM while the door idles: the next machine call ends the program with
// status 0, and the console and the line are back as they were found.
TEST(ProgramEnd, SigtermEndsWithStatusZeroAndTerminalsRestored) {
  testing::PtyPair console, line;
  termios consoleFound{}, lineFound{};
  ::tcgetattr(console.NearFd(), &consoleFound);
  ::tcgetattr(line.NearFd(), &lineFound);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  testing::ChildProcess door([&] {
    PosixSettings settings;
    settings.lines[1] = {LineKind::kDevice, -1, line.NearPath()};
    settings.console = console.NearPath();
    PosixMachine machine(settings);
    int status = 99;
    try {
      int16_t irq = 0;
      machine.SerialOpen(1, irq, 0, 0, 0, 2, 0);
      [[maybe_unused]] auto n = ::write(report[1], "w", 1);
      for (;;) machine.GiveUpTimeSlice();
    } catch (const ProgramEnd& end) {
      status = end.status;
    }
    machine.RestoreTerminals();
    return status;
  });
  char waiting = 0;
  ASSERT_EQ(::read(report[0], &waiting, 1), 1);
  termios consoleDuring{};
  ::tcgetattr(console.NearFd(), &consoleDuring);
  EXPECT_EQ(consoleDuring.c_lflag & ICANON, 0u);
  ::kill(door.Pid(), SIGTERM);
  const int status = door.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  termios consoleAfter{}, lineAfter{};
  ::tcgetattr(console.NearFd(), &consoleAfter);
  ::tcgetattr(line.NearFd(), &lineAfter);
  EXPECT_EQ(consoleAfter.c_lflag, consoleFound.c_lflag);
  EXPECT_EQ(consoleAfter.c_iflag, consoleFound.c_iflag);
  EXPECT_EQ(lineAfter.c_lflag, lineFound.c_lflag);
  EXPECT_EQ(lineAfter.c_cflag, lineFound.c_cflag);
}

}  // namespace
}  // namespace vorn
