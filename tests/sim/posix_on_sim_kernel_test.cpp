// Real pieces of the POSIX side on the simulated kernel: the output queue
// every write goes through, and the watcher hub, under the seed's short
// counts and spurious EAGAIN, with a reader who stalls and a far end that
// goes. What they must do holds for every seed.
#include <gtest/gtest.h>

#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/attach/WatcherHub.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/sim/kernel/SimParties.h"

namespace vorn {
namespace {

constexpr sim::FaultRates kRough{.shortCount = 0.3, .spuriousAgain = 0.1, .timerSlack = true};
constexpr uint64_t kSeeds = 20;

std::string Pattern(size_t size) {
  std::string bytes;
  for (size_t i = 0; i < size; ++i) bytes += static_cast<char>('A' + i * 7 % 26);
  return bytes;
}

TEST(PosixOnSimKernelTest, TheOutputQueueDeliversEveryByteInOrderAndDrainsWithinItsTime) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kRough);
    kernel.SetStreamCapacity(4096);
    std::unique_ptr<SimCaller> caller = host::StartOnSocket(kernel, 5);
    kernel.Fcntl(5, F_SETFL, O_RDWR | O_NONBLOCK);
    OutputQueue queue(kernel, 5, true);
    const std::string screen = Pattern(100'000);
    caller->StopReading();
    queue.Send(screen);
    const int64_t start = kernel.World().Now();
    EXPECT_EQ(queue.DrainWithin(500'000), Written::kWaiting) << seed;  // nobody reads
    const int64_t waited = kernel.World().Now() - start;
    EXPECT_GE(waited, 500'000) << seed;
    // A poll's timeout is rounded up to the next millisecond, and ends late by its slack.
    EXPECT_LE(waited, 501'000 + sim::PollSlackMicros(501'000)) << seed;
    caller->ResumeReading();
    EXPECT_EQ(queue.DrainWithin(10'000'000), Written::kAll) << seed;
    kernel.Poll(nullptr, 0, 1);  // the caller takes the last of it
    EXPECT_EQ(caller->Received().size(), screen.size()) << seed;
    EXPECT_TRUE(caller->Received() == screen) << seed;

    queue.Send(screen);
    caller->StopReading();
    caller->HangUpAt(kernel.World().Now() + 200'000);
    EXPECT_EQ(queue.DrainWithin(10'000'000), Written::kGone) << seed;
    EXPECT_LT(kernel.World().Now() - start - waited, 10'000'000) << seed;  // seen gone, not waited out
    EXPECT_EQ(queue.Send("more"), Written::kGone) << seed;
  }
}

// A watcher client: says hello, and keeps the picture the door sends.
struct Watcher {
  std::unique_ptr<SimCaller> end;
  attach::FrameDecoder decoder;
  attach::ScreenModel picture;
  int screens = 0;

  void Follow() {
    decoder.Feed(end->TakeReceived());
    while (std::optional<attach::Frame> frame = decoder.Next()) {
      if (frame->type == attach::Type::kScreen || frame->type == attach::Type::kCells) {
        ASSERT_TRUE(attach::ApplyScreenUpdate(*frame, picture));
        ++screens;
      }
    }
  }
};

// The machine's turn of the hub: one wait on what it asks for, then what woke.
void RunHub(SimKernel& kernel, WatcherHub& hub, LocalKeyParser& keys, int millis) {
  pollfd waits[WatcherHub::kMaxWaits];
  const size_t count = hub.AddWaits(waits, true);
  if (kernel.Poll(waits, count, millis) > 0) hub.HandleWaits(waits, count, keys);
}

TEST(PosixOnSimKernelTest, AWatcherThatStallsHoldsUpNoFrameToTheWatchersAfterIt) {
  constexpr int kWatchers = 3;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kRough);
    for (int fd = 0; fd <= 2; ++fd) kernel.Give(fd, std::make_shared<sim::NullDevice>());
    kernel.SetStreamCapacity(2048);
    kernel.Files().MakeFolder("/run/vorn", 0700, 1000);
    WatcherHub hub(kernel);
    ASSERT_EQ(hub.Listen("/run/vorn/node1"), std::nullopt) << seed;
    LocalKeyParser keys;
    std::vector<Watcher> watchers(kWatchers);
    for (int i = 0; i < kWatchers; ++i) {
      watchers[i].end = ConnectClient(kernel, "/run/vorn/node1", {100 + i, 1000, 1000});
      ASSERT_NE(watchers[i].end, nullptr);
      Text hello;
      attach::AppendHello(attach::Type::kHello, hello);
      watchers[i].end->SendAt(kernel.World().Now(), hello);
      for (int turn = 0; turn < 5; ++turn) RunHub(kernel, hub, keys, 10);  // accepted and greeted in turn
    }
    ASSERT_TRUE(hub.Shown()) << seed;
    watchers[0].end->StopReading();  // the first to come falls behind
    VideoBuffer video;
    for (int frame = 0; frame < 40; ++frame) {
      for (int cell = 0; cell < 80; ++cell) video.bytes[(frame % 25 * 80 + cell) * 2] = static_cast<uint8_t>('a' + frame % 26);
      hub.Publish(video, frame % 25, 0);
      RunHub(kernel, hub, keys, 55);
      for (Watcher& watcher : watchers) watcher.Follow();
    }
    for (int turn = 0; turn < 10; ++turn) {  // the machine publishes at its waits
      hub.Publish(video, 0, 0);
      RunHub(kernel, hub, keys, 55);
      for (Watcher& watcher : watchers) watcher.Follow();
    }
    for (int i = 1; i < kWatchers; ++i) {
      EXPECT_TRUE(watchers[i].picture.video.bytes == video.bytes) << "seed " << seed << ", watcher " << i;
    }
    watchers[0].end->ResumeReading();
    for (int turn = 0; turn < 10; ++turn) {
      hub.Publish(video, 0, 0);
      RunHub(kernel, hub, keys, 55);
      watchers[0].Follow();
    }
    EXPECT_TRUE(watchers[0].picture.video.bytes == video.bytes) << "seed " << seed << ": the stalled one catches up";
  }
}

}  // namespace
}  // namespace vorn
