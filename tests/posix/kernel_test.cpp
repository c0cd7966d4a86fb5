// The kernel interface: the real kernel's entries that stand for several
// calls, a stream read through another kernel, and the real machine built
// on a kernel of the test's, whose clocks and sleeps are then the only ones
// it knows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/kernel/KernelFiles.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/PosixMachine.h"
#include "platform/posix/TickClock.h"
#include "tests/posix/SocketLine.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

TEST(LinuxKernel, FolderNamesListsAFolderAndLeavesItsDescriptorAsItWas) {
  testing::TempDoorDirectory folder;
  folder.Write("PLAYERS.LST", "");
  folder.Write("VORN.ANS", "");
  Kernel& kernel = RealKernel();
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int pass = 0; pass < 2; ++pass) {  // the same names again: nothing of fd was used up
    std::vector<std::string> names;
    ASSERT_EQ(kernel.FolderNames(fd, names), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "PLAYERS.LST", "VORN.ANS"})) << pass;
  }
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "still open";
  ::close(fd);

  const int file = ::open("VORN.ANS", O_RDONLY | O_CLOEXEC);
  std::vector<std::string> none;
  errno = 0;
  EXPECT_EQ(kernel.FolderNames(file, none), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_TRUE(none.empty());
  ::close(file);
}

TEST(LinuxKernel, PtyOpenGivesAMasterAndTheSlaveItsPathOpens) {
  Kernel& kernel = RealKernel();
  std::string slavePath;
  const int master = kernel.PtyOpen(O_RDWR | O_NOCTTY | O_CLOEXEC, slavePath);
  ASSERT_GE(master, 0);
  EXPECT_NE(::fcntl(master, F_GETFD) & FD_CLOEXEC, 0);
  const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0) << slavePath;
  EXPECT_EQ(::isatty(slave), 1);
  termios raw{};
  ASSERT_EQ(::tcgetattr(slave, &raw), 0);
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  ASSERT_EQ(::write(master, "ok", 2), 2);
  char got[2] = {};
  EXPECT_EQ(::read(slave, got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "ok");
  ::close(slave);
  ::close(master);
}

// The real kernel, counting what it is asked to read and close.
class CountingKernel : public LinuxKernel {
 public:
  ssize_t Read(int fd, void* buffer, size_t count) override {
    ++reads;
    return LinuxKernel::Read(fd, buffer, count);
  }
  int Close(int fd) override {
    ++closes;
    return LinuxKernel::Close(fd);
  }
  int reads = 0;
  int closes = 0;
};

TEST(KernelFiles, AStreamOnAnotherKernelReadsAndClosesThroughIt) {
  testing::TempDoorDirectory folder;
  const std::string bytes(10'000, 'x');
  folder.Write("DOOR.SYS", bytes);
  CountingKernel kernel;
  std::FILE* file = ReadingStreamOn(kernel, ::open("DOOR.SYS", O_RDONLY | O_CLOEXEC));
  ASSERT_NE(file, nullptr);
  std::string read(bytes.size() + 1, '\0');
  EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), bytes.size());
  EXPECT_EQ(read.substr(0, bytes.size()), bytes);
  EXPECT_GE(kernel.reads, 2) << "the file and its end, both through the kernel";
  EXPECT_EQ(std::fclose(file), 0);
  EXPECT_EQ(kernel.closes, 1);

  EXPECT_EQ(ReadSmallFile(kernel, "DOOR.SYS", 5), "xxxxx");
  EXPECT_FALSE(ReadSmallFile(kernel, "MISSING.SYS", 5).has_value());
}

// The real kernel with clocks of the test's: the wall clock stands at
// noon (local time is UTC here, whatever TZ says), the steady clocks move
// only when the test or a sleep moves them, and a sleep returns at once,
// its time passed.
class StoppedClockKernel : public LinuxKernel {
 public:
  int ClockGetTime(clockid_t clock, timespec* now) override {
    const int64_t micros = clock == CLOCK_REALTIME ? kNoon + steadyMicros - kSteadyStart : steadyMicros;
    *now = {static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000 * 1000)};
    return 0;
  }
  tm* LocalTime(const time_t* at, tm* local) override { return ::gmtime_r(at, local); }
  int PPoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) override {
    const int ready = LinuxKernel::PPoll(fds, count, &kNoWait, mask);
    if (ready == 0 && timeout != nullptr) steadyMicros += timeout->tv_sec * 1'000'000 + timeout->tv_nsec / 1000;
    ++sleeps;
    return ready;
  }

  static constexpr int64_t kNoon = (19'000LL * 86'400 + 12 * 3600) * 1'000'000;  // a day of 2022, 12:00:00 UTC
  static constexpr int64_t kSteadyStart = 1'000'000'000;
  static constexpr timespec kNoWait{0, 0};
  int64_t steadyMicros = kSteadyStart;
  int sleeps = 0;
};

TEST(KernelUnderTheMachine, ItsTicksAndWaitsAreTheKernelsClock) {
  StoppedClockKernel kernel;
  PosixSettings settings;
  settings.console = "none";
  PosixMachine machine(kernel, settings);
  const int32_t noon = TicksAtTimeOfDay(12LL * 3600 * 1'000'000);
  EXPECT_EQ(machine.TickCount(), noon);
  kernel.steadyMicros += 1'000'000;
  EXPECT_EQ(machine.TickCount(), TicksAtTimeOfDay(12LL * 3600 * 1'000'000 + 1'000'000));
  EXPECT_EQ(MonotonicMicros(kernel), kernel.steadyMicros);

  const int32_t before = machine.TickCount();
  const int64_t steadyBefore = kernel.steadyMicros;
  machine.WaitTicks(18);  // about a second, slept on the kernel's clock alone
  EXPECT_EQ(machine.TickCount() - before, 18);
  EXPECT_GT(kernel.sleeps, 0);
  EXPECT_GE(kernel.steadyMicros - steadyBefore, 17 * kMicrosPerDay / kTicksPerDay);
}

// The real kernel, but the descriptor `narrow` takes and gives one byte a
// call at most, and says EAGAIN on every other call, as a slow caller's
// socket does.
class NarrowLineKernel : public LinuxKernel {
 public:
  explicit NarrowLineKernel(int narrow) : narrow_(narrow) {}
  ssize_t Send(int fd, const void* buffer, size_t count, int flags) override {
    return Narrowed(fd, count, [&](size_t most) { return LinuxKernel::Send(fd, buffer, most, flags); });
  }
  ssize_t Recv(int fd, void* buffer, size_t count, int flags) override {
    return Narrowed(fd, count, [&](size_t most) { return LinuxKernel::Recv(fd, buffer, most, flags); });
  }

 private:
  template <typename Call>
  ssize_t Narrowed(int fd, size_t count, Call call) {
    if (fd != narrow_) return call(count);
    if ((calls_++ % 2) == 0) {
      errno = EAGAIN;
      return -1;
    }
    return call(std::min<size_t>(count, 1));
  }
  int narrow_;
  int calls_ = 0;
};

TEST(KernelUnderTheMachine, ALineTakingAByteAtATimeCarriesEveryByteInOrderBothWays) {
  testing::SocketPair line;
  NarrowLineKernel kernel(line.door());
  PosixMachine machine(kernel, testing::LineSettings({LineKind::kDescriptor, line.door(), {}}));
  testing::OpenAsFossil(machine);
  std::string sent;
  for (int i = 0; i < 40; ++i) sent += "line " + std::to_string(i) + "\r\n";  // within IdleUntil's passes
  machine.SerialSend(sent);
  std::string got;
  EXPECT_TRUE(testing::IdleUntil(machine, [&] {
    char bytes[512];
    const ssize_t count = ::recv(line.caller(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (count > 0) got.append(bytes, static_cast<size_t>(count));
    return got.size() >= sent.size();
  })) << got.size() << " of " << sent.size();
  EXPECT_EQ(got, sent);

  const std::string typed = "Ann\r";
  ASSERT_EQ(::send(line.caller(), typed.data(), typed.size(), 0), static_cast<ssize_t>(typed.size()));
  std::string read;
  EXPECT_TRUE(testing::IdleUntil(machine, [&] {
    while (machine.SerialCharsWaiting() > 0) read += static_cast<char>(machine.SerialReadChar());
    return read.size() >= typed.size();
  }));
  EXPECT_EQ(read, typed);
  EXPECT_EQ(machine.SerialCarrierLost(), 0) << "EAGAIN and short counts are no hang-up";
  machine.SerialClose();
}

}  // namespace
}  // namespace vorn
