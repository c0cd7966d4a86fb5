// The simulated kernel on its own: what each kind of descriptor answers
// (short counts, EAGAIN, the far end's close), how late a timed wait ends,
// a PTY whose reader stalls, Unix sockets and a peer that never accepts,
// files on a full disk, signals let in by ppoll's mask, a scripted shell
// forked on a PTY; and the caller's end as each host start gives it.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sim/kernel/SimKernel.h"
#include "platform/sim/kernel/SimParties.h"

namespace vorn {
namespace {

using sim::FaultRates;

// Process 77, user and group 1234: the identity given to the far end of the socket pairs here and
// to the clients that connect. The listening-socket test reads the pid and uid back through
// SO_PEERCRED, so they must differ from the program's own.
constexpr ucred kWatcher{77, 1234, 1234};

// A descriptor of the program's and the world's end across from it.
struct Stream {
  const char* kind;
  int fd;
  // Resetting this pointer is how a test makes the far end go away, so a test that does so keeps
  // no other copy of it.
  std::shared_ptr<sim::StreamEnd> world;
};

// programReads matters to a pipe alone, whose ends are one-way; a socket pair and a PTY carry both
// directions, so it is ignored for them. A kind that is neither "pipe" nor "socket pair" falls
// through to the PTY, so a misspelt name would still give a stream.
Stream MakeStream(SimKernel& kernel, const char* kind, int fd, bool programReads) {
  const std::string name = kind;
  if (name == "pipe") return {kind, fd, kernel.GivePipe(fd, programReads)};
  if (name == "socket pair") return {kind, fd, kernel.GiveSocketPair(fd, kWatcher)};
  SimPty pty = kernel.MakePty({}, {25, 80, 0, 0});
  // The open takes whatever number is free, so the slave is moved to the number asked for and the
  // spare is closed, leaving fd as its one descriptor. The number asked for must not be the one
  // the open returns: dup2 onto itself does nothing, and the close would then take the stream
  // away.
  const int slave = kernel.Open(pty.slavePath.c_str(), O_RDWR | O_NONBLOCK);
  kernel.Dup2(slave, fd);
  kernel.Close(slave);
  return {kind, fd, pty.master};
}

// The flags are read first and written back with one bit added, because F_SETFL replaces them all:
// setting O_NONBLOCK by itself would drop O_APPEND, for one.
void SetNonBlocking(SimKernel& kernel, int fd) { kernel.Fcntl(fd, F_SETFL, kernel.Fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Takes what is there now and stops at the first read that gives nothing or an error. The world's
// end answers with a negative error number instead of setting errno, so end of file, an empty
// stream and a failure all end the loop alike.
std::string Drain(sim::StreamEnd& end) {
  std::string got;
  char chunk[512];
  ssize_t count;
  while ((count = end.Read(chunk)) > 0) got.append(chunk, static_cast<size_t>(count));
  return got;
}

// The structure starts zeroed and one byte less than the array is copied, so the path always ends
// in a null although copy() adds none. A path too long for sun_path is cut without a word, so
// tests must keep theirs short.
sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// The pointer is into the argument, so it is good only as long as that address lives.
const sockaddr* AsAddress(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

const char* const kStreamKinds[] = {"pipe", "socket pair", "pty"};

// With short counts as the one fault switched on, each call must move at least one byte, which is
// why a count of zero or less stops the test. The letters repeat every 26 bytes, so a lost,
// doubled or swapped stretch shows up when the whole message is compared.
TEST(SimKernelTest, ShortCountsMoveEveryByteInOrderAndSomeCallsMovePart) {
  std::string message;
  for (int i = 0; i < 3000; ++i) message += static_cast<char>('a' + i % 26);
  constexpr size_t kPiece = 300;
  for (const char* kind : kStreamKinds) {
    SimKernel kernel(7, FaultRates{.shortCount = 0.5});
    Stream out = MakeStream(kernel, kind, 5, false);
    SetNonBlocking(kernel, out.fd);
    size_t sent = 0;
    int shortWrites = 0;
    while (sent < message.size()) {
      // The last piece may be smaller than 300, and a write is called short against what it was
      // asked to move, not against the full piece size.
      const size_t asked = std::min(kPiece, message.size() - sent);
      const ssize_t count = kernel.Write(out.fd, message.data() + sent, asked);
      ASSERT_GT(count, 0) << kind;
      shortWrites += static_cast<size_t>(count) < asked;
      sent += static_cast<size_t>(count);
    }
    EXPECT_GT(shortWrites, 0) << kind;
    EXPECT_EQ(Drain(*out.world), message) << kind;

    Stream in = MakeStream(kernel, kind, 6, true);
    SetNonBlocking(kernel, in.fd);
    // The world writes all 3000 bytes in one go: the short counts are the program's to suffer, not
    // the far end's.
    ASSERT_EQ(in.world->Write(message), static_cast<ssize_t>(message.size()));
    std::string got;
    int shortReads = 0;
    char chunk[kPiece];
    while (got.size() < message.size()) {
      const ssize_t count = kernel.Read(in.fd, chunk, sizeof chunk);
      ASSERT_GT(count, 0) << kind;
      // A read is short only if it gave less than both the buffer and what was left. With 100
      // bytes remaining, a read of 100 is whole although the buffer holds 300, and a read of 99
      // counts as short.
      shortReads += static_cast<size_t>(count) < std::min(sizeof chunk, message.size() - got.size());
      got.append(chunk, static_cast<size_t>(count));
    }
    EXPECT_GT(shortReads, 0) << kind;
    EXPECT_EQ(got, message) << kind;
  }
}

// What a run of a program that writes a screen to a caller who starts
// reading late saw: each call's result and the clock after it.
std::vector<int64_t> Transcript(uint64_t seed) {
  // The screen is sixteen times the stream's capacity, so the program must run into a full stream
  // and wait. That brings all three faults into the record: part writes, EAGAIN with room left,
  // and polls that end late.
  SimKernel kernel(seed, FaultRates{.shortCount = 0.3, .spuriousAgain = 0.2, .timerSlack = true});
  kernel.SetStreamCapacity(512);
  std::unique_ptr<SimCaller> caller = host::StartOnSocket(kernel, 5);
  SetNonBlocking(kernel, 5);
  caller->StopReading();
  // Until 7 ms have passed the caller takes nothing. Once the 512 bytes are full, polls of 3 ms
  // run out at about 3 and 6 ms, and the next one is woken by the room the caller makes.
  kernel.World().After(7'000, [&caller] { caller->ResumeReading(); });
  std::vector<int64_t> seen;
  const std::string screen(8192, '#');
  for (size_t sent = 0; sent < screen.size();) {
    const ssize_t count = kernel.Write(5, screen.data() + sent, screen.size() - sent);
    seen.push_back(count);
    if (count > 0) sent += static_cast<size_t>(count);
    pollfd room{5, POLLOUT, 0};
    // The clock stands still unless the program blocks, so without this wait the caller's 7 ms
    // would never come and the loop would spin on EAGAIN. The poll's answer is recorded as well,
    // so the length of the record also depends on the seed.
    if (count < 0) seen.push_back(kernel.Poll(&room, 1, 3));
    seen.push_back(kernel.World().Now());
  }
  return seen;
}

TEST(SimKernelTest, OneSeedReplaysARunExactlyAndAnotherRunsItOtherwise) {
  // This fails as soon as the kernel draws on anything besides its seed, such as real time or the
  // order of addresses. The second check guards the first: a kernel that ignored its seed would
  // pass the replay too.
  EXPECT_EQ(Transcript(11), Transcript(11));
  EXPECT_NE(Transcript(11), Transcript(12));
}

TEST(SimKernelTest, EagainWhenEmptyOrFullAndSpuriousOnesNeverMoreThanTwiceInARow) {
  for (const char* kind : kStreamKinds) {
    SimKernel kernel(3);
    kernel.SetStreamCapacity(64);
    Stream in = MakeStream(kernel, kind, 5, true);
    Stream out = MakeStream(kernel, kind, 6, false);
    SetNonBlocking(kernel, in.fd);
    SetNonBlocking(kernel, out.fd);
    char byte;
    // Cleared so that the EAGAIN below can only have been set by this read.
    errno = 0;
    EXPECT_EQ(kernel.Read(in.fd, &byte, 1), -1) << kind;
    EXPECT_EQ(errno, EAGAIN) << kind;
    // 100 bytes are offered to a stream that holds 64: the first write takes 64, and the next
    // finds no room and fails, where a result of 0 would look like progress. Poll then agrees that
    // there is no room.
    const std::string block(100, 'x');
    EXPECT_EQ(kernel.Write(out.fd, block.data(), block.size()), 64) << kind;  // as much as there is room for
    EXPECT_EQ(kernel.Write(out.fd, block.data(), block.size()), -1) << kind;
    EXPECT_EQ(errno, EAGAIN) << kind;
    pollfd watch{out.fd, POLLOUT, 0};
    EXPECT_EQ(kernel.Poll(&watch, 1, 0), 0) << kind;

    // The faults are turned on only now, so every EAGAIN above was a real one. Even at a rate of
    // 0.9 the third read at the latest must deliver the waiting byte; without that bound, code
    // that retries after EAGAIN could be starved for as long as the draws went badly.
    kernel.Choices().SetRates({.spuriousAgain = 0.9});
    in.world->Write(std::string_view("k"));
    int againsInARow = 0;
    while (kernel.Read(in.fd, &byte, 1) != 1) {
      ASSERT_EQ(errno, EAGAIN);
      ASSERT_LE(++againsInARow, 2) << kind;
    }
    EXPECT_EQ(byte, 'k');
  }
}

// What the program's descriptor answers once the world's end is gone.
struct FarEndGone {
  const char* kind;
  // Picks which end of a pipe the program holds, hence the two pipe rows in the table. The other
  // kinds work both ways and need one row each.
  bool programReads;
  short events;      // poll's answer (POLLIN and POLLOUT asked)
  ssize_t readGot;   // read's result, or -1 with readError
  // Stays 0 where the read gives end of file, since the test clears errno first and a successful
  // call leaves it alone.
  int readError;
  int writeError;    // write's errno
};

// A pipe's end answers EBADF in the direction it was not opened for, whether or not the far end
// lives. The socket stays readable so that its end of file can be read, and a write to it gives
// EPIPE, where the hung-up terminal gives EIO.
const FarEndGone kFarEndGone[] = {
    {"pipe", true, POLLHUP, 0, 0, EBADF},
    {"pipe", false, POLLERR, -1, EBADF, EPIPE},
    {"socket pair", true, POLLIN | POLLOUT | POLLHUP, 0, 0, EPIPE},
    {"pty", true, POLLIN | POLLOUT | POLLERR | POLLHUP, 0, 0, EIO},
};

TEST(SimKernelTest, TheFarEndsCloseIsEndOfFileEpipeOrAHangUp) {
  for (const FarEndGone& row : kFarEndGone) {
    SimKernel kernel;
    // SIGPIPE is ignored first, because at its default a write that fails with EPIPE would also
    // end the program at its next wait.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    kernel.SigAction(SIGPIPE, &ignore, nullptr);
    Stream stream = MakeStream(kernel, row.kind, 5, row.programReads);
    SetNonBlocking(kernel, stream.fd);
    stream.world.reset();
    // POLLHUP and POLLERR are reported without being asked for, so the expected events can hold
    // more than the two bits requested here.
    pollfd watch{stream.fd, POLLIN | POLLOUT, 0};
    EXPECT_EQ(kernel.Poll(&watch, 1, 1000), 1) << row.kind;
    EXPECT_EQ(watch.revents, row.events) << row.kind << " " << row.programReads;
    char byte;
    errno = 0;
    EXPECT_EQ(kernel.Read(stream.fd, &byte, 1), row.readGot) << row.kind << " " << row.programReads;
    EXPECT_EQ(errno, row.readError) << row.kind << " " << row.programReads;
    EXPECT_EQ(kernel.Write(stream.fd, "x", 1), -1) << row.kind;
    EXPECT_EQ(errno, row.writeError) << row.kind << " " << row.programReads;
  }
}

// Bytes from a peer that is still there are only readable: a hang-up of
// the reading half (POLLRDHUP) comes with the peer's close alone.
TEST(SimKernelTest, APeersBytesAreNoHangUpUntilThePeerCloses) {
  SimKernel kernel;
  Stream stream = MakeStream(kernel, "socket pair", 5, true);
  stream.world->Write(std::string_view("x"));
  pollfd watch{stream.fd, POLLIN | POLLRDHUP, 0};
  ASSERT_EQ(kernel.Poll(&watch, 1, 0), 1);
  // The comparison is exact, so a hang-up bit beside POLLIN would fail it. After the close only
  // the POLLRDHUP bit is looked at, since the unread byte keeps the socket readable too.
  EXPECT_EQ(watch.revents, POLLIN);
  stream.world.reset();
  ASSERT_EQ(kernel.Poll(&watch, 1, 0), 1);
  EXPECT_EQ(watch.revents & POLLRDHUP, POLLRDHUP);
}

TEST(SimKernelTest, AWriteToAGoneReaderKillsAProgramThatKeptSigpipesDefault) {
  SimKernel kernel;
  Stream out = MakeStream(kernel, "socket pair", 5, false);
  out.world.reset();
  // The send comes first: MSG_NOSIGNAL gives the error without the signal, so the program lives
  // on, and the end caught below is the plain write's doing. That write also returns -1 as usual;
  // the end is not thrown out of it but from the next wait.
  EXPECT_EQ(kernel.Send(5, "x", 1, MSG_NOSIGNAL), -1);
  EXPECT_EQ(errno, EPIPE);
  EXPECT_EQ(kernel.Write(5, "x", 1), -1);
  try {
    kernel.Poll(nullptr, 0, 0);  // its next wait: where an end may be thrown
    FAIL() << "SIGPIPE was not delivered";
  } catch (const SimProgramEnded& ended) {
    // The status is in the form waitpid gives: a death by signal has the bare signal number in its
    // low bits, and an exit code would stand eight bits higher.
    EXPECT_EQ(ended.status, SIGPIPE);
  }
}

TEST(SimKernelTest, APtyMasterSeesTheSlavesLastCloseAsEioAndAHangUp) {
  SimKernel kernel;
  SimPty pty = kernel.MakePty({}, {});
  const int slave = kernel.Open(pty.slavePath.c_str(), O_RDWR);
  // A second open of the same slave, so that the first close is not the last one. The master must
  // not report a hang-up while any slave descriptor is left.
  const int again = kernel.Open(pty.slavePath.c_str(), O_RDWR);
  kernel.Close(slave);
  EXPECT_EQ(pty.master->Ready() & POLLHUP, 0);  // one slave is still open
  kernel.Close(again);
  EXPECT_NE(pty.master->Ready() & POLLHUP, 0);
  char byte;
  // The master belongs to the world here, so the error comes back as the negative result and errno
  // has no part in it.
  EXPECT_EQ(pty.master->Read({&byte, 1}), -EIO);
}

TEST(SimKernelTest, PollsTimeoutEndsLateWithinLinuxsSlackAndSometimesByAllOfIt) {
  const int64_t timeouts[] = {1'000, 55'000, 1'000'000, 60'000'000, 1'000'000'000};
  for (const bool niced : {false, true}) {
    for (const int64_t micros : timeouts) {
      // Slack is a thousandth of the wait, or a two-hundredth for a niced program, held between 50
      // microseconds and 100 ms. So 1 ms gets the floor of 50 microseconds, 55 ms gets 55 or 275,
      // one second gets 1 ms or 5 ms, and 1000 seconds would get a full second but stops at 100
      // ms.
      const int64_t slack = std::clamp<int64_t>(micros / (niced ? 200 : 1000), 50, 100'000);
      int whole = 0;
      int part = 0;
      // One seed gives one lateness, so forty are tried: at least one must use the whole slack and
      // at least one must fall short of it. A kernel that always ended on time, or always as late
      // as it could, would fail.
      for (uint64_t seed = 1; seed <= 40; ++seed) {
        SimKernel kernel(seed, FaultRates{.timerSlack = true, .niced = niced});
        const int64_t start = kernel.World().Now();
        // Whole seconds, then the rest in nanoseconds: 55,000 microseconds become 0 s and
        // 55,000,000 ns.
        const timespec timeout{static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000 * 1000)};
        ASSERT_EQ(kernel.PPoll(nullptr, 0, &timeout, nullptr), 0);
        const int64_t late = kernel.World().Now() - start - micros;
        ASSERT_GE(late, 0) << micros;
        ASSERT_LE(late, slack) << micros << " niced " << niced;
        whole += late == slack;
        part += late < slack;
      }
      EXPECT_GT(whole, 0) << micros;
      EXPECT_GT(part, 0) << micros;
    }
  }
  // A kernel made without fault rates ends its waits to the microsecond, which is what lets other
  // tests here compare clock differences exactly.
  SimKernel exact;
  const int64_t start = exact.World().Now();
  exact.Poll(nullptr, 0, 60'000);
  EXPECT_EQ(exact.World().Now() - start, 60'000'000);
}

TEST(SimKernelTest, TheClockMovesOnlyWhileTheProgramBlocksAndWakesItAtTheWorldsStep) {
  SimKernel kernel;
  Stream in = MakeStream(kernel, "socket pair", 5, true);
  timespec before{}, after{};
  kernel.ClockGetTime(CLOCK_MONOTONIC, &before);
  // Scheduling a step moves no time by itself. It runs when the program next blocks for long
  // enough, here inside the poll, which therefore returns after 5 seconds of its 60. Five whole
  // seconds also leave tv_nsec as it was.
  kernel.World().After(5'000'000, [&] { in.world->Write(std::string_view("hi")); });
  kernel.ClockGetTime(CLOCK_MONOTONIC, &after);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  pollfd watch{5, POLLIN, 0};
  EXPECT_EQ(kernel.Poll(&watch, 1, 60'000), 1);
  kernel.ClockGetTime(CLOCK_MONOTONIC, &after);
  EXPECT_EQ(after.tv_sec - before.tv_sec, 5);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
  char got[2];
  EXPECT_EQ(kernel.Read(5, got, 2), 2);  // blocking: the bytes are there
}

TEST(SimKernelTest, AProgramThatBlocksForEverOrNeverBlocksStopsTheRun) {
  SimKernel kernel;
  // The writing end is held in this variable throughout, so the read below cannot get end of file.
  // With no bytes and no step scheduled, nothing could ever wake it, and the kernel throws instead
  // of hanging the test.
  Stream in = MakeStream(kernel, "pipe", 5, true);
  char byte;
  EXPECT_THROW(kernel.Read(5, &byte, 1), sim::SimStuck);
  // The opposite case: reading the clock does not block, so time never moves, and a program that
  // loops on it waiting for a moment to come would run for ever.
  timespec now{};
  EXPECT_THROW(
      for (;;) kernel.ClockGetTime(CLOCK_MONOTONIC, &now), sim::SimStuck);
}

TEST(SimKernelTest, TheProgramsSurroundingsAreWhatTheWorldSetsAndTheWallClockMayStep) {
  SimKernel kernel;
  kernel.SetEnv("TERM", "ansi-bbs");
  kernel.SetWorkingFolder("/bbs/doors/vorn");
  kernel.SetWallClock(1'800'000'000);
  // Gives the offset from UTC in seconds: one hour until 600 seconds after the wall clock's start,
  // two hours from then on.
  kernel.SetZone([](time_t at) { return at < 1'800'000'600 ? 3600L : 7200L; });  // a daylight-saving change
  EXPECT_STREQ(kernel.GetEnv("TERM"), "ansi-bbs");
  EXPECT_EQ(kernel.GetEnv("HOME"), nullptr);
  char cwd[64];
  EXPECT_STREQ(kernel.GetCwd(cwd, sizeof cwd), "/bbs/doors/vorn");
  timespec wall{}, steady{}, coarse{};
  kernel.ClockGetTime(CLOCK_REALTIME, &wall);
  EXPECT_EQ(wall.tv_sec, 1'800'000'000);
  // 601.001 seconds carry the wall clock one second past the change of zone. The odd last
  // millisecond is for the coarse clock, which moves in steps: it leaves the steady clock exactly
  // 1 ms ahead of it.
  kernel.Poll(nullptr, 0, 601'001);
  kernel.ClockGetTime(CLOCK_REALTIME, &wall);
  kernel.ClockGetTime(CLOCK_MONOTONIC, &steady);
  kernel.ClockGetTime(CLOCK_MONOTONIC_COARSE, &coarse);
  EXPECT_EQ(wall.tv_sec, 1'800'000'601);
  EXPECT_EQ((steady.tv_sec - coarse.tv_sec) * 1'000'000'000 + steady.tv_nsec - coarse.tv_nsec, 1'000'000);
  tm local{};
  ASSERT_NE(kernel.LocalTime(&wall.tv_sec, &local), nullptr);
  EXPECT_EQ(local.tm_gmtoff, 7200);
  kernel.SetWallClock(1'700'000'000);  // stepped back; the steady clock goes on
  timespec stepped{}, after{};
  kernel.ClockGetTime(CLOCK_REALTIME, &stepped);
  kernel.ClockGetTime(CLOCK_MONOTONIC, &after);
  EXPECT_EQ(stepped.tv_sec, 1'700'000'000);
  EXPECT_EQ(after.tv_sec, steady.tv_sec);
  // What is kept for the test is the message alone, without the name and the priority passed
  // beside it.
  kernel.SystemLog("vornsign", 3, "the call log cannot be opened");
  EXPECT_EQ(kernel.SystemLogLines(), std::vector<std::string>{"the call log cannot be opened"});
  // The count is compared with a starting value because a kernel may already hold descriptors
  // before the test opens its own.
  const size_t before = kernel.OpenDescriptors();
  const int fd = kernel.Open("/dev/null", O_RDONLY);
  EXPECT_TRUE(kernel.Holds(fd));
  EXPECT_EQ(kernel.OpenDescriptors(), before + 1);
  kernel.Close(fd);
  EXPECT_FALSE(kernel.Holds(fd));
}

TEST(SimKernelTest, AStalledPtyReaderFillsTheSlavesOutputQueueAsTiocoutqTells) {
  SimKernel kernel;
  SimPty pty = kernel.MakePty({}, {25, 80, 0, 0});
  // Limits the direction from the slave to the master, the one the screen travels in. Of 10,000
  // bytes 4096 are then taken, and once the caller has read 1000 the queue must tell 3096.
  pty.master->In()->SetCapacity(4096);
  const int slave = kernel.Open(pty.slavePath.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY);
  const std::string screen(10'000, '#');
  EXPECT_EQ(kernel.Write(slave, screen.data(), screen.size()), 4096);
  EXPECT_EQ(kernel.Write(slave, screen.data(), screen.size()), -1);
  EXPECT_EQ(errno, EAGAIN);
  int held = 0;
  ASSERT_EQ(kernel.Ioctl(slave, TIOCOUTQ, &held), 0);
  EXPECT_EQ(held, 4096);
  pollfd watch{slave, POLLOUT, 0};
  EXPECT_EQ(kernel.Poll(&watch, 1, 0), 0);
  char taken[1000];
  EXPECT_EQ(pty.master->Read(taken), 1000);  // the caller reads a little
  EXPECT_EQ(kernel.Poll(&watch, 1, 0), 1);
  kernel.Ioctl(slave, TIOCOUTQ, &held);
  EXPECT_EQ(held, 3096);
  // The flush throws away what the reader has not taken yet, so a program can drop a stalled
  // screen where waiting for it to drain might take for ever.
  EXPECT_EQ(kernel.TcFlush(slave, TCOFLUSH), 0);
  kernel.Ioctl(slave, TIOCOUTQ, &held);
  EXPECT_EQ(held, 0);
  int lines = 0;
  EXPECT_EQ(kernel.Ioctl(slave, TIOCMGET, &lines), -1);  // a PTY has no modem lines
}

TEST(SimKernelTest, DevTtyIsTheControllingTerminalOfWhoeverOpensIt) {
  // This kernel has had no terminal given to it, so /dev/tty has nothing to stand for and cannot
  // be opened.
  SimKernel headless;
  EXPECT_EQ(headless.Open("/dev/tty", O_RDWR), -1);
  SimKernel kernel;
  std::unique_ptr<SimCaller> caller = host::StartOnPty(kernel);
  const int tty = kernel.Open("/dev/tty", O_RDWR | O_NOCTTY);
  ASSERT_GE(tty, 0);
  struct stat alias {}, line {};
  kernel.Fstat(tty, &alias);
  kernel.Fstat(0, &line);
  // The alias keeps its own device number, 5:0, while descriptor 0 shows the PTY slave's major of
  // 136. Comparing device numbers alone would thus take one terminal for two, although what is
  // written to the alias reaches the caller.
  EXPECT_EQ(alias.st_rdev, makedev(5, 0));
  EXPECT_EQ(major(line.st_rdev), 136u);
  EXPECT_EQ(kernel.Write(tty, "to the caller", 13), 13);
  kernel.Poll(nullptr, 0, 1);
  EXPECT_EQ(caller->Received(), "to the caller");
}

TEST(SimKernelTest, ASerialDeviceHasModemLinesTheWorldDropsAndTheProgramSets) {
  SimKernel kernel;
  SimPty line = kernel.MakeSerialDevice("/dev/ttyS0");
  const int fd = kernel.Open("/dev/ttyS0", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat found {};
  kernel.Fstat(fd, &found);
  // Major number 4 is the one Linux gives its ttyS lines, and so tells a serial port from a PTY's
  // 136.
  EXPECT_EQ(major(found.st_rdev), 4u);
  int lines = 0;
  ASSERT_EQ(kernel.Ioctl(fd, TIOCMGET, &lines), 0);
  EXPECT_NE(lines & TIOCM_CAR, 0);
  *line.terminal->modemLines &= ~TIOCM_CAR;  // the modem loses the carrier
  kernel.Ioctl(fd, TIOCMGET, &lines);
  EXPECT_EQ(lines & TIOCM_CAR, 0);
  // TIOCMBIS sets the bits it is given and TIOCMBIC clears them, each leaving the other lines
  // alone. Both only read the value, so the const can be cast away for the call.
  const int dtr = TIOCM_DTR;
  EXPECT_EQ(kernel.Ioctl(fd, TIOCMBIS, const_cast<int*>(&dtr)), 0);
  EXPECT_NE(*line.terminal->modemLines & TIOCM_DTR, 0);
  EXPECT_EQ(kernel.Ioctl(fd, TIOCMBIC, const_cast<int*>(&dtr)), 0);
  EXPECT_EQ(*line.terminal->modemLines & TIOCM_DTR, 0);
  EXPECT_EQ(kernel.Write(fd, "ATH\r", 4), 4);
  char got[8];
  EXPECT_EQ(line.master->Read(got), 4);
}

TEST(SimKernelTest, AHangUpOfTheControllingTerminalSendsSighupAndReadsEndOfFile) {
  // The handler has to be a plain function without captures, so its counter is static. A static
  // outlives one run of the test, which is why it is set to 0 before the wait.
  static volatile sig_atomic_t hangUps = 0;
  SimKernel kernel;
  struct sigaction onHangUp {};
  onHangUp.sa_handler = [](int) { hangUps = hangUps + 1; };
  kernel.SigAction(SIGHUP, &onHangUp, nullptr);
  SimPty pty = kernel.MakePty({}, {});
  // Must come before the hang-up: SIGHUP goes to the session whose controlling terminal is lost,
  // and for any other terminal the program would only see the end of file.
  kernel.MakeControllingTerminal(pty);
  const int slave = kernel.Open(pty.slavePath.c_str(), O_RDWR);
  EXPECT_EQ(kernel.TcGetSid(slave), SimKernel::kProgramPid);
  kernel.World().After(2'000'000, [&] { kernel.HangUp(pty); });
  hangUps = 0;
  pollfd watch{slave, POLLIN, 0};
  // Two polls are needed. The first is cut off by the handler and gives EINTR, telling nothing
  // about the descriptor; the second finds the hang-up that is still there.
  EXPECT_EQ(kernel.Poll(&watch, 1, -1), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(hangUps, 1);
  EXPECT_EQ(kernel.Poll(&watch, 1, -1), 1);
  EXPECT_NE(watch.revents & POLLHUP, 0);
  char byte;
  EXPECT_EQ(kernel.Read(slave, &byte, 1), 0);
  EXPECT_EQ(kernel.Open(pty.slavePath.c_str(), O_RDWR), -1);  // a hung-up PTY's slave opens no more
}

TEST(SimKernelTest, AListeningSocketAcceptsWatchersWithTheirCredentialsAndSeesTheirClose) {
  SimKernel kernel;
  kernel.Files().MakeFolder("/run/vorn", 0700, 1000);
  const int listening = kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf("/run/vorn/node1");
  ASSERT_EQ(kernel.Bind(listening, AsAddress(address), sizeof address), 0);
  ASSERT_EQ(kernel.Listen(listening, 4), 0);
  EXPECT_EQ(kernel.Accept4(listening, nullptr, nullptr, SOCK_NONBLOCK), -1);
  EXPECT_EQ(errno, EAGAIN);
  std::unique_ptr<SimCaller> watcher;
  // The client connects as a step of the world, while the program sits in the poll below, and is
  // kept in the outer variable because its connection would not outlast the step otherwise.
  kernel.World().After(1'000, [&] { watcher = ConnectClient(kernel, "/run/vorn/node1", kWatcher); });
  pollfd watch{listening, POLLIN, 0};
  ASSERT_EQ(kernel.Poll(&watch, 1, -1), 1);
  const int connection = kernel.Accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  ASSERT_GE(connection, 0);
  ucred peer{};
  socklen_t size = sizeof peer;
  ASSERT_EQ(kernel.GetSockOpt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size), 0);
  EXPECT_EQ(peer.pid, kWatcher.pid);
  EXPECT_EQ(peer.uid, kWatcher.uid);
  // Credentials go both ways: the client's end sees the program as its peer, just as the program
  // sees process 77.
  EXPECT_EQ(static_cast<sim::SocketEnd*>(watcher->End())->peer.pid, SimKernel::kProgramPid);
  EXPECT_EQ(kernel.Send(connection, "frame", 5, MSG_DONTWAIT | MSG_NOSIGNAL), 5);
  kernel.Poll(nullptr, 0, 1);
  EXPECT_EQ(watcher->Received(), "frame");
  watcher->HangUpNow();
  char byte;
  EXPECT_EQ(kernel.Recv(connection, &byte, 1, MSG_DONTWAIT), 0);
  struct stat found {};
  // Binding left a file of the socket type in the folder. Closing the listener does not remove it,
  // so the connect at the end finds the name but is given no connection.
  ASSERT_EQ(kernel.Lstat("/run/vorn/node1", &found), 0);
  EXPECT_TRUE(S_ISSOCK(found.st_mode));
  kernel.Close(listening);
  EXPECT_EQ(kernel.ConnectTo("/run/vorn/node1", kWatcher), nullptr);  // bound, nobody listens
}

TEST(SimKernelTest, AStoppedPeerQueuesConnectsUntilItsQueueIsFullThenAConnectWaitsOutItsTimeout) {
  SimKernel kernel;
  // Process 900 listens with a backlog of 1 and accepts nothing, like a node that has been
  // stopped. The connects that succeed below are merely queued.
  const std::shared_ptr<sim::Listener> stopped = kernel.ListenAt("/tmp/vorn/node2", {900, 1000, 1000}, 1);
  const sockaddr_un address = AddressOf("/tmp/vorn/node2");
  for (int queued = 0; queued < 2; ++queued) {  // Linux admits one past the backlog
    const int fd = kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    EXPECT_EQ(kernel.Connect(fd, AsAddress(address), sizeof address), 0) << queued;
  }
  const int full = kernel.Socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  EXPECT_EQ(kernel.Connect(full, AsAddress(address), sizeof address), -1);
  EXPECT_EQ(errno, EAGAIN);
  // Linux applies the send timeout to a blocking connect on a Unix socket. So this one waits its
  // 200 ms and then fails with the same EAGAIN the non-blocking one gets at once; only the clock
  // tells them apart. Neither leaves an entry in the queue.
  const int waiting = kernel.Socket(AF_UNIX, SOCK_STREAM, 0);
  const timeval limit{0, 200'000};
  kernel.SetSockOpt(waiting, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  const int64_t start = kernel.World().Now();
  EXPECT_EQ(kernel.Connect(waiting, AsAddress(address), sizeof address), -1);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(kernel.World().Now() - start, 200'000);
  EXPECT_EQ(stopped->Queued(), 2u);

  const sockaddr_un nowhere = AddressOf("/tmp/vorn/node9");
  const int missing = kernel.Socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(kernel.Connect(missing, AsAddress(nowhere), sizeof nowhere), -1);
  EXPECT_EQ(errno, ENOENT);
}

TEST(SimKernelTest, ADescriptorPassedOverASocketArrivesWithItsBytes) {
  SimKernel kernel;
  std::shared_ptr<sim::SocketEnd> client = kernel.GiveSocketPair(5, kWatcher);
  SimPty pty = kernel.MakePty({}, {});
  auto passed = std::make_shared<sim::Description>(
      sim::Description{kernel.Files().Find(pty.slavePath)->openDevice(O_WRONLY), O_WRONLY});
  // Attached before the write so that the descriptor travels with the bytes that follow it. The
  // two writes then arrive as one read of 5 bytes, "T" and "rest", with the descriptor beside
  // them.
  client->Out()->Attach({passed});
  client->Write(std::string_view("T"));
  client->Write(std::string_view("rest"));
  char bytes[16];
  iovec data{bytes, sizeof bytes};
  // Room for up to four descriptors, aligned for the header that RecvMsg puts at its start.
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ASSERT_EQ(kernel.RecvMsg(5, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC), 5);
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  ASSERT_NE(header, nullptr);
  int received = -1;
  // Copied byte by byte, since the data behind the header need not be aligned for an int.
  std::memcpy(&received, CMSG_DATA(header), sizeof received);
  EXPECT_EQ(kernel.Isatty(received), 1);
  EXPECT_EQ(kernel.Fcntl(received, F_GETFD), FD_CLOEXEC);
}

TEST(SimKernelTest, AFullDiskCutsAWriteShortThenFailsAndAFileSizeLimitFailsWithEfbig) {
  SimKernel kernel;
  kernel.Files().PutFile("/bbs/PLAYERS.LST", "OLD\r\n", 0644, 1000);
  // The file holds 5 bytes and the disk has room for 10 more, so the 25-byte entry is cut at 10
  // and the next write gets nothing in. Cutting the file back to 5 then removes the half-written
  // entry and restores the old list.
  kernel.Files().SetRoom(10);
  const int fd = kernel.Open("/bbs/PLAYERS.LST", O_WRONLY | O_APPEND);
  const std::string entry(25, 'e');
  EXPECT_EQ(kernel.Write(fd, entry.data(), entry.size()), 10);
  EXPECT_EQ(kernel.Write(fd, entry.data(), entry.size()), -1);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(kernel.Ftruncate(fd, 5), 0);
  EXPECT_EQ(kernel.Files().Contents("/bbs/PLAYERS.LST"), "OLD\r\n");
  kernel.Files().SetRoom(std::nullopt);
  // The limit is on the file's whole size, not on one write: with 5 bytes there already, 3 of the
  // 25 fit under 8, and the next write fails.
  kernel.Files().SetFileSizeLimit(8);
  EXPECT_EQ(kernel.Write(fd, entry.data(), entry.size()), 3);
  EXPECT_EQ(kernel.Write(fd, entry.data(), entry.size()), -1);
  EXPECT_EQ(errno, EFBIG);

  kernel.Files().SetFileSizeLimit(std::nullopt);
  kernel.Choices().SetRates({.shortFileWrite = 1});
  EXPECT_LT(kernel.Write(fd, entry.data(), entry.size()), 25);
}

// What an open of the path answers, from the program as uid 1000.
struct OpenCase {
  const char* path;
  int flags;
  int error;  // 0 when it opens
};

// O_EXCL does not follow a link in the last place, so the dangling one counts as existing and
// nothing is made at its target. O_NOFOLLOW refuses a link unless O_PATH is there too, which opens
// the link itself. O_CREAT makes a file but no missing folder. The rows share one set of files,
// which none of them changes.
const OpenCase kOpens[] = {
    {"/bbs/PLAYERS.LST", O_RDONLY, 0},
    {"/bbs/PLAYERS.LST", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
    {"/bbs/link", O_RDONLY, 0},
    {"/bbs/link", O_RDONLY | O_NOFOLLOW, ELOOP},
    {"/bbs/link", O_PATH | O_NOFOLLOW, 0},
    {"/bbs/dangling", O_WRONLY | O_CREAT | O_EXCL, EEXIST},
    {"/bbs/PLAYERS.LST/x", O_RDONLY, ENOTDIR},
    {"/bbs/none/x", O_RDONLY | O_CREAT, ENOENT},
    {"/bbs", O_WRONLY, EISDIR},
    {"/bbs/PLAYERS.LST", O_RDONLY | O_DIRECTORY, ENOTDIR},
    {"/bbs/loop", O_RDONLY, ELOOP},
    {"/bbs/../bbs/./PLAYERS.LST", O_RDONLY, 0},
};

TEST(SimKernelTest, OpensAnswerAsLinuxForExclusiveLinksAndFolders) {
  SimKernel kernel;
  kernel.Files().PutFile("/bbs/PLAYERS.LST", "", 0644, 1000);
  kernel.Files().PutLink("/bbs/link", "PLAYERS.LST");
  kernel.Files().PutLink("/bbs/dangling", "/nowhere");
  kernel.Files().PutLink("/bbs/loop", "loop");
  for (const OpenCase& row : kOpens) {
    errno = 0;
    const int fd = kernel.Open(row.path, row.flags | O_CLOEXEC, 0600);
    EXPECT_EQ(fd < 0 ? errno : 0, row.error) << row.path << " " << row.flags;
    if (fd >= 0) kernel.Close(fd);
  }
}

TEST(SimKernelTest, FoldersCountTheirLinksAndFilesTellTheirOwner) {
  SimKernel kernel;
  // The user is set before anything is created, because new files and folders take their owner
  // from it.
  kernel.SetUser(1500, 1500);
  kernel.Files().MakeFolder("/bbs", 0755, 1500);
  const int folder = kernel.Open("/bbs", O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(kernel.MkdirAt(folder, "logs", 0700), 0);
  EXPECT_EQ(kernel.MkdirAt(folder, "logs", 0700), -1);
  EXPECT_EQ(errno, EEXIST);
  struct stat found {};
  kernel.Fstat(folder, &found);
  // A folder's links are its own name, its "." and the ".." of each folder inside it, so one
  // subfolder makes three.
  EXPECT_EQ(found.st_nlink, 3u);
  const int log = kernel.OpenAt(folder, "logs/call.log", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  ASSERT_GE(log, 0);
  kernel.Fstat(log, &found);
  EXPECT_EQ(found.st_uid, 1500u);
  EXPECT_EQ(found.st_mode, S_IFREG | 0644u);  // the umask's 022 off
  EXPECT_EQ(found.st_nlink, 1u);
  // The file loses its name while still open. Its descriptor goes on working and reports 0 links,
  // which is how a program can tell that its log was removed under it.
  EXPECT_EQ(kernel.UnlinkAt(folder, "logs/call.log", 0), 0);
  kernel.Fstat(log, &found);
  EXPECT_EQ(found.st_nlink, 0u);
  std::vector<std::string> names;
  ASSERT_EQ(kernel.FolderNames(folder, names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "logs"}));
}

TEST(SimKernelTest, PpollsMaskLetsInASignalHeldBeforeAndTheHandlerRunsOnce) {
  static volatile sig_atomic_t ends = 0;
  SimKernel kernel;
  struct sigaction onEnd {};
  onEnd.sa_handler = [](int) { ends = ends + 1; };
  kernel.SigAction(SIGTERM, &onEnd, nullptr);
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGTERM);
  // The mask from before, which lets SIGTERM in, is kept for the ppolls below. Holding the signal
  // everywhere else means it can arrive during a wait but not between a check and that wait, where
  // it would be missed.
  ASSERT_EQ(kernel.SigMask(SIG_BLOCK, &held, &before), 0);
  ends = 0;
  kernel.Raise(SIGTERM);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(kernel.Poll(nullptr, 0, 0), 0);  // plain poll keeps it held
  EXPECT_EQ(ends, 0);
  const timespec minute{60, 0};
  // The mask is swapped for the length of this call only. The signal raised earlier is let in at
  // once, so the minute is not waited out, and afterwards SIGTERM is held again.
  EXPECT_EQ(kernel.PPoll(nullptr, 0, &minute, &before), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(ends, 1);
  kernel.RaiseAt(kernel.World().Now() + 3'000'000, SIGTERM);
  const int64_t start = kernel.World().Now();
  EXPECT_EQ(kernel.PPoll(nullptr, 0, &minute, &before), -1);
  EXPECT_EQ(kernel.World().Now() - start, 3'000'000);
  EXPECT_EQ(ends, 2);
}

TEST(SimKernelTest, ProcGivesTheOpenFileAgainAPathOnFromAFolderAndWhatStatTells) {
  SimKernel kernel;
  std::unique_ptr<SimCaller> caller = host::StartOnPty(kernel);
  // Opening the path under /proc makes a new open file, where a dup would share one. O_NONBLOCK
  // can thus be set for the program without changing descriptor 1, which other processes may be
  // using.
  const int again = kernel.Open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(again, 0);
  struct stat first {}, second {};
  kernel.Fstat(1, &first);
  kernel.Fstat(again, &second);
  EXPECT_EQ(major(first.st_rdev), 136u);  // a PTY's slave
  EXPECT_EQ(first.st_rdev, second.st_rdev);
  EXPECT_EQ(kernel.Fcntl(1, F_GETFL) & O_NONBLOCK, 0);  // an open file of its own
  EXPECT_EQ(kernel.Write(again, "hi", 2), 2);

  kernel.Files().MakeFolder("/run/vorn", 0700, 1000);
  const int folder = kernel.Open("/run/vorn", O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int socket = kernel.Socket(AF_UNIX, SOCK_STREAM, 0);
  // Going through the folder's descriptor binds in that very folder even if its path is renamed or
  // replaced meanwhile, and keeps the address short however long the folder's real path is.
  const sockaddr_un through = AddressOf("/proc/self/fd/" + std::to_string(folder) + "/node1");
  ASSERT_EQ(kernel.Bind(socket, AsAddress(through), sizeof through), 0);
  ASSERT_EQ(kernel.Listen(socket, 4), 0);
  struct stat bound {};
  EXPECT_EQ(kernel.Lstat("/run/vorn/node1", &bound), 0);
  EXPECT_TRUE(S_ISSOCK(bound.st_mode));
  EXPECT_NE(ConnectClient(kernel, "/run/vorn/node1", kWatcher), nullptr);  // it listens under its own name

  const int stat = kernel.Open("/proc/self/stat", O_RDONLY);
  char line[128] = {};
  ASSERT_GT(kernel.Read(stat, line, sizeof line - 1), 0);
  int pid = 0, parent = 0, group = 0, session = 0;
  unsigned device = 0;
  ASSERT_EQ(std::sscanf(line, "%d (sim) %*c %d %d %d %u", &pid, &parent, &group, &session, &device), 5);
  EXPECT_EQ(pid, SimKernel::kProgramPid);
  EXPECT_EQ(session, SimKernel::kProgramPid);
  // The terminal's number as the stat line packs it: the major shifted up by eight bits, with the
  // low byte of the minor below it. Slave 0 of major 136 gives 34816.
  EXPECT_EQ(device, (major(first.st_rdev) << 8) | (minor(first.st_rdev) & 0xff));
  std::vector<std::string> processes;
  const int list = kernel.Open("/proc", O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(kernel.FolderNames(list, processes), 0);
  EXPECT_NE(std::find(processes.begin(), processes.end(), std::to_string(SimKernel::kProgramPid)), processes.end());
}

TEST(SimKernelTest, ATcpLineHoldsAShortWriteBackForTheDelayedAckUntilTcpNodelayIsOn) {
  for (const bool noDelay : {false, true}) {
    SimKernel kernel;
    std::unique_ptr<SimCaller> caller = host::StartOnTcp(kernel, 5);
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    ASSERT_EQ(kernel.GetSockName(5, reinterpret_cast<sockaddr*>(&address), &size), 0);
    EXPECT_EQ(address.ss_family, AF_INET);
    int found = -1;
    socklen_t foundSize = sizeof found;
    ASSERT_EQ(kernel.GetSockOpt(5, IPPROTO_TCP, TCP_NODELAY, &found, &foundSize), 0);
    EXPECT_EQ(found, 0);
    const int on = noDelay;
    kernel.SetSockOpt(5, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The first byte goes out at once because nothing is unacknowledged. The second is held until
    // the caller's delayed acknowledgement, so without TCP_NODELAY it is missing after 1 ms and
    // there after 40 more.
    EXPECT_EQ(kernel.Send(5, "a", 1, MSG_DONTWAIT | MSG_NOSIGNAL), 1);
    EXPECT_EQ(kernel.Send(5, "b", 1, MSG_DONTWAIT | MSG_NOSIGNAL), 1);
    kernel.Poll(nullptr, 0, 1);
    // TakeReceived gives what came since the last take, while Received gives everything from the
    // start, so the check below can ask for "ab" in both cases.
    EXPECT_EQ(caller->TakeReceived(), noDelay ? "ab" : "a") << noDelay;
    kernel.Poll(nullptr, 0, 40);
    EXPECT_EQ(caller->Received(), "ab") << noDelay;
  }
}

TEST(SimKernelTest, ABlockingReadFailsWithEintrForAHandlerUnlessItAsksForRestart) {
  for (const int flags : {0, SA_RESTART}) {
    SimKernel kernel;
    struct sigaction onTerm {};
    onTerm.sa_handler = [](int) {};
    onTerm.sa_flags = flags;
    kernel.SigAction(SIGTERM, &onTerm, nullptr);
    Stream in = MakeStream(kernel, "pipe", 5, true);
    // The signal comes at 1 ms and the byte at 2 ms. Without SA_RESTART the read fails at the
    // first; with it the read goes on waiting and returns the byte.
    kernel.RaiseAt(kernel.World().Now() + 1'000, SIGTERM);
    kernel.World().After(2'000, [&] { in.world->Write(std::string_view("k")); });
    char byte = 0;
    const ssize_t got = kernel.Read(5, &byte, 1);
    // Saved at once, since the checks that follow may change errno.
    const int error = errno;
    EXPECT_EQ(got, flags == 0 ? -1 : 1) << flags;
    EXPECT_EQ(flags == 0 ? error : byte, flags == 0 ? EINTR : 'k') << flags;
  }
}

// The child's part, as the shell's session runs it: its own session on the PTY.
void ShellChild(SimKernel& kernel, const std::string& slavePath, const char* program, int report) {
  // The signal mask is inherited through fork and exec, so it is emptied here; a shell started
  // with signals held could not be ended by them.
  sigset_t none;
  sigemptyset(&none);
  kernel.SigMask(SIG_SETMASK, &none, nullptr);
  // A terminal can become the controlling one only for a session leader that has none, so the new
  // session comes before TIOCSCTTY.
  kernel.SetSid();
  const int slave = kernel.Open(slavePath.c_str(), O_RDWR);
  if (slave < 0 || kernel.Ioctl(slave, TIOCSCTTY, nullptr) != 0) kernel.Exit(126);
  for (int fd = 0; fd <= 2; ++fd) kernel.Dup2(slave, fd);
  // The report pipe moves to a fixed number so that CloseFrom(4) can drop everything else. It
  // closes on exec, so a shell that starts leaves the parent an end of file, while a failed start
  // writes the error number. With report at -1 there is no pipe.
  if (report >= 0) kernel.Dup2(report, 3), kernel.Fcntl(3, F_SETFD, FD_CLOEXEC);
  kernel.CloseFrom(4);
  char* const argv[] = {const_cast<char*>(program), nullptr};
  kernel.Execv(program, argv);
  // Reached only when the exec failed. The error is saved first because the write may change
  // errno.
  const int error = errno;
  kernel.Write(3, &error, sizeof error);
  kernel.Exit(127);
}

TEST(SimKernelTest, AForkedShellRunsOnItsPtyEndsAndIsReaped) {
  SimKernel kernel;
  kernel.AddProgram("/bin/sh", PromptingShell());
  std::string slavePath;
  const int master = kernel.PtyOpen(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, slavePath);
  ASSERT_GE(master, 0);
  const pid_t pid = kernel.Fork([&] { ShellChild(kernel, slavePath, "/bin/sh", -1); });
  ASSERT_GT(pid, SimKernel::kProgramPid);
  // Asked with no wait after the fork: the child's own SetSid has made it the leader of a session
  // numbered by its pid.
  EXPECT_EQ(kernel.GetSid(pid), pid);
  // This descriptor turns readable when the child ends, so the end can be waited for with poll
  // beside the PTY instead of in a blocking WaitPid.
  const int exitWatch = kernel.PidfdOpen(pid, 0);
  pollfd watch{master, POLLIN, 0};
  ASSERT_EQ(kernel.Poll(&watch, 1, 1000), 1);
  char got[64];
  EXPECT_EQ(std::string(got, static_cast<size_t>(kernel.Read(master, got, sizeof got))), "$ ");
  kernel.Write(master, "ls\r", 3);
  ASSERT_EQ(kernel.Poll(&watch, 1, 1000), 1);
  EXPECT_EQ(std::string(got, static_cast<size_t>(kernel.Read(master, got, sizeof got))), "ls\r");
  // A 0 with WNOHANG means the child exists and is still running, so the typed command did not end
  // it.
  EXPECT_EQ(kernel.WaitPid(pid, nullptr, WNOHANG), 0);
  kernel.Write(master, "exit\r", 5);
  pollfd ended{exitWatch, POLLIN, 0};
  ASSERT_EQ(kernel.Poll(&ended, 1, 1000), 1);
  int status = 0;
  EXPECT_EQ(kernel.WaitPid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(kernel.Read(master, got, sizeof got), -1);
  EXPECT_EQ(errno, EIO);  // its terminal's slave is closed
}

TEST(SimKernelTest, AShellThatCannotBeRunReportsWhyThroughItsPipeAndAHangUpOrItsMastersCloseEndsOne) {
  SimKernel kernel;
  for (int fd = 0; fd <= 2; ++fd) kernel.Give(fd, std::make_shared<sim::NullDevice>());  // as a daemon host starts it
  kernel.AddProgram("/bin/sh", PromptingShell());
  std::string slavePath;
  const int master = kernel.PtyOpen(O_RDWR | O_NOCTTY | O_CLOEXEC, slavePath);
  int report[2];
  ASSERT_EQ(kernel.Pipe2(report, O_CLOEXEC), 0);
  const pid_t missing = kernel.Fork([&] { ShellChild(kernel, slavePath, "/bin/nosuch", report[1]); });
  // The parent gives up its own writing end once the child has its copy. If it kept it, a read
  // after a successful start would wait for ever instead of seeing the end of file.
  kernel.Close(report[1]);
  int error = 0;
  EXPECT_EQ(kernel.Read(report[0], &error, sizeof error), static_cast<ssize_t>(sizeof error));
  EXPECT_EQ(error, ENOENT);
  int status = 0;
  EXPECT_EQ(kernel.WaitPid(missing, &status, 0), missing);
  EXPECT_EQ(WEXITSTATUS(status), 127);

  const pid_t running = kernel.Fork([&] { ShellChild(kernel, slavePath, "/bin/sh", -1); });
  // A negative number addresses the process group. It works because the child's SetSid also made
  // it the leader of a group with its own pid.
  EXPECT_EQ(kernel.Kill(-running, SIGHUP), 0);
  EXPECT_EQ(kernel.WaitPid(running, &status, 0), running);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
  // Signal 0 sends nothing and only asks whether the process exists. It has been reaped by now, so
  // its number is unknown.
  EXPECT_EQ(kernel.Kill(running, 0), -1);
  EXPECT_EQ(errno, ESRCH);

  const pid_t left = kernel.Fork([&] { ShellChild(kernel, slavePath, "/bin/sh", -1); });
  kernel.Close(master);  // the master's last close hangs the shell's terminal up
  EXPECT_EQ(kernel.WaitPid(left, &status, 0), left);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

// The caller's line as each host starts the program: the descriptor it
// reads the caller on and the one it writes to.
struct HostStart {
  const char* how;
  std::function<std::unique_ptr<SimCaller>(SimKernel&)> start;
  int in;
  int out;
  // True for the PTY alone: there the caller's line is the program's controlling terminal, so
  // losing it sends SIGHUP. On a socket or pipe the program learns of it from the descriptor.
  bool hangUpSignals;
};

const HostStart kHostStarts[] = {
    {"pty", [](SimKernel& kernel) { return host::StartOnPty(kernel); }, 0, 1, true},
    {"socket", [](SimKernel& kernel) { return host::StartOnSocket(kernel, 5); }, 5, 5, false},
    {"tcp", [](SimKernel& kernel) { return host::StartOnTcp(kernel, 5); }, 5, 5, false},
    {"pipes", [](SimKernel& kernel) { return host::StartOnPipes(kernel); }, 0, 1, false},
};

TEST(SimPartiesTest, ACallerSendsInPiecesTakesWhatIsSentStallsAndHangsUp) {
  for (const HostStart& row : kHostStarts) {
    SimKernel kernel;
    kernel.SetStreamCapacity(1024);
    static volatile sig_atomic_t hangUps = 0;
    // The counter is shared by all the rows, so each has to start it from 0.
    hangUps = 0;
    struct sigaction onHangUp {};
    onHangUp.sa_handler = [](int) { hangUps = hangUps + 1; };
    kernel.SigAction(SIGHUP, &onHangUp, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    kernel.SigAction(SIGPIPE, &ignore, nullptr);
    std::unique_ptr<SimCaller> caller = row.start(kernel);
    SetNonBlocking(kernel, row.in);
    SetNonBlocking(kernel, row.out);
    const int64_t start = kernel.World().Now();
    // The five bytes go as 1, 2 and 2, the last size repeating, at 1000, 1500 and 2000
    // microseconds after the start. This splits the arrow key's sequence right after its ESC, the
    // hardest place for a reader.
    caller->SendInPieces(start + 1000, "\x1b[A\r\n", {1, 2}, 500);
    std::string got;
    char chunk[16];
    pollfd watch{row.in, POLLIN, 0};
    while (got.size() < 5) {
      ASSERT_EQ(kernel.Poll(&watch, 1, 1000), 1) << row.how;
      const ssize_t count = kernel.Read(row.in, chunk, sizeof chunk);
      ASSERT_GT(count, 0) << row.how;
      got.append(chunk, static_cast<size_t>(count));
      // No byte may arrive before its time: at most 3 until 2000 microseconds have passed, and all
      // 5 from then on.
      EXPECT_LE(got.size(), 3u + (kernel.World().Now() - start >= 2000 ? 2u : 0u)) << row.how;
    }
    EXPECT_EQ(got, "\x1b[A\r\n") << row.how;
    EXPECT_EQ(kernel.World().Now() - start, 2000) << row.how;

    EXPECT_EQ(kernel.Write(row.out, "menu", 4), 4) << row.how;
    kernel.Poll(nullptr, 0, 10);  // the caller takes it while the program waits
    EXPECT_EQ(caller->TakeReceived(), "menu") << row.how;

    caller->StopReading();
    const std::string screen(4096, '#');
    size_t sent = 0;
    // Writes until the line is full and keeps the total, so that the take after the stall can
    // prove that no byte which was accepted got lost.
    for (ssize_t count; (count = kernel.Write(row.out, screen.data(), screen.size())) > 0;) sent += count;
    EXPECT_EQ(errno, EAGAIN) << row.how;
    pollfd room{row.out, POLLOUT, 0};
    EXPECT_EQ(kernel.Poll(&room, 1, 100), 0) << row.how;  // a stalled reader frees nothing
    caller->ResumeReading();
    EXPECT_EQ(kernel.Poll(&room, 1, 100), 1) << row.how;
    EXPECT_EQ(caller->TakeReceived().size(), sent) << row.how;

    caller->HangUpAt(kernel.World().Now() + 30'000'000);
    // On the PTY the SIGHUP handler cuts the first wait short, so the poll is repeated until it
    // reports the descriptor itself.
    int woke;
    while ((woke = kernel.Poll(&watch, 1, -1)) < 0) ASSERT_EQ(errno, EINTR);
    EXPECT_EQ(woke, 1) << row.how;
    EXPECT_EQ(hangUps, row.hangUpSignals ? 1 : 0) << row.how;
    EXPECT_EQ(kernel.Read(row.in, chunk, sizeof chunk), 0) << row.how;
    EXPECT_EQ(kernel.Write(row.out, "x", 1), -1) << row.how;
    // The error number differs by kind of line. What matters is that it is not EAGAIN, which would
    // make the program wait for a caller who is gone.
    EXPECT_NE(errno, EAGAIN) << row.how;
  }
}

TEST(SimPartiesTest, ACallerOnASlowLineTakesTheProgramsBytesNoFasterThanItsSpeed) {
  SimKernel kernel;
  std::unique_ptr<SimCaller> caller = host::StartOnSocket(kernel, 5);
  // Ten bits on the line for each byte, with its start and stop bits, make 240 bytes a second. The
  // 2400 bytes therefore take 10 seconds, with about 1200 there after 5.
  caller->SetBytesPerSecond(240);  // 2400 bps
  const std::string screen(2400, '#');
  // The kernel takes the whole screen at once; it is the caller's reading that is slowed, not the
  // write.
  ASSERT_EQ(kernel.Write(5, screen.data(), screen.size()), 2400);
  const int64_t start = kernel.World().Now();
  size_t halfway = 0;
  kernel.World().At(start + 5'000'000, [&] { halfway = caller->Received().size(); });
  while (caller->Received().size() < screen.size()) {
    // Stops the test at twice the expected time, in case the line never delivers everything.
    ASSERT_LT(kernel.World().Now() - start, 20'000'000);
    kernel.Poll(nullptr, 0, 1000);
  }
  EXPECT_NEAR(static_cast<double>(halfway), 1200, 2);
  EXPECT_NEAR(static_cast<double>(kernel.World().Now() - start), 10'000'000, 1'000'000);  // within the last poll
}

}  // namespace
}  // namespace vorn
