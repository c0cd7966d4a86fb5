// The output queue every write of the door goes through: a full descriptor
// keeps the rest waiting, a gone reader ends the queue, a drain keeps to its
// deadline, and several queues drain together.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixSignals.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

const Text kMoreThanAPipeHolds(1 << 20, 'x');

struct Pipe {
  Pipe() { ::pipe2(ends, O_NONBLOCK | O_CLOEXEC); }
  ~Pipe() {
    for (const int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
  }
  void CloseReader() {
    ::close(ends[0]);
    ends[0] = -1;
  }
  int ends[2] = {-1, -1};
};

TEST(OutputQueue, AFullDescriptorKeepsTheRestWaiting) {
  Pipe pipe;
  OutputQueue queue(RealKernel(), pipe.ends[1], false);
  EXPECT_EQ(queue.Send(kMoreThanAPipeHolds), Written::kWaiting);
  EXPECT_GT(queue.Size(), 0u);
  EXPECT_LT(queue.Size(), kMoreThanAPipeHolds.size());
  const auto start = Clock::now();
  EXPECT_EQ(queue.DrainWithin(50'000), Written::kWaiting);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
}

// A pipe whose reader is gone (EPIPE, with SIGPIPE ignored as the door does)
// and a socket whose peer is gone: the queue is empty and takes no more.
TEST(OutputQueue, AGoneReaderEndsTheQueue) {
  InstallSignalHandlers(RealKernel());
  Pipe pipe;
  pipe.CloseReader();
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ::close(sockets[0]);
  for (OutputQueue queue :
       {OutputQueue(RealKernel(), pipe.ends[1], false), OutputQueue(RealKernel(), sockets[1], true)}) {
    EXPECT_EQ(queue.Send("lost"), Written::kGone);
    EXPECT_TRUE(queue.Empty());
    queue.Append("more");
    EXPECT_TRUE(queue.Empty());
  }
  ::close(sockets[1]);
}

TEST(OutputQueue, QueuesDrainTogetherAndWhatIsReadGoesOutWhole) {
  Pipe read, stuck;
  OutputQueue taken(RealKernel(), read.ends[1], false), held(RealKernel(), stuck.ends[1], false);
  taken.Append(kMoreThanAPipeHolds);
  held.Append(kMoreThanAPipeHolds);
  Text got;
  std::thread reader([&] {
    const int flags = ::fcntl(read.ends[0], F_GETFL);
    ::fcntl(read.ends[0], F_SETFL, flags & ~O_NONBLOCK);
    char buffer[65536];
    while (got.size() < kMoreThanAPipeHolds.size()) {
      const ssize_t n = ::read(read.ends[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  OutputQueue* const both[] = {&taken, &held};
  DrainAllWithin(RealKernel(), both, 500'000);
  reader.join();
  EXPECT_TRUE(taken.Empty());
  EXPECT_EQ(got, kMoreThanAPipeHolds);
  EXPECT_FALSE(held.Empty());
  EXPECT_FALSE(held.Gone());
}

}  // namespace
}  // namespace vorn
