// Real pieces of the POSIX side on the simulated kernel: the output queue
// every write goes through, the watcher hub, and the sysop's shell on its
// PTY relayed beside the hub, under the seed's short counts, spurious EAGAIN
// and timer slack, with a reader who stalls and a far end that goes. What
// they must do holds for every seed.
#include <gtest/gtest.h>

#include "platform/attach/AttachProtocol.h"
#include "platform/posix/OutputQueue.h"
#include "platform/posix/PosixMachine.h"
#include "platform/posix/attach/WatcherHub.h"
#include "platform/posix/shell/ShellRelay.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/sim/kernel/SimWatcher.h"

namespace vorn {
namespace {

constexpr sim::FaultRates kRough{.shortCount = 0.3, .spuriousAgain = 0.1, .timerSlack = true};
// What Linux does to a small send on an idle Unix socket: it all goes, at once.
constexpr sim::FaultRates kSlackOnly{.timerSlack = true};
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

// A sysop's client of the node's socket, run as another process of the sysop's.
std::unique_ptr<SimWatcher> Connected(SimKernel& kernel, attach::Type hello, pid_t pid) {
  return SimWatcher::Connect(kernel, "/run/vorn/node1", {pid, 1000, 1000}, hello);
}

// A board's node with its console socket, on a kernel as a daemon host starts the door.
SimKernel& Node(SimKernel& kernel) {
  for (int fd = 0; fd <= 2; ++fd) kernel.Give(fd, std::make_shared<sim::NullDevice>());
  kernel.Files().MakeFolder("/run/vorn", 0700, 1000);
  return kernel;
}

// The machine's turn of the hub: one wait on what it asks for, then what woke.
void RunHub(SimKernel& kernel, WatcherHub& hub, LocalKeyParser& keys, int millis) {
  std::vector<pollfd> waits;
  hub.AddWaits(waits, true);
  if (kernel.Poll(waits.data(), waits.size(), millis) > 0) hub.HandleWaits(waits.data(), waits.size(), keys);
}

TEST(PosixOnSimKernelTest, AWatcherThatStallsHoldsUpNoFrameToTheWatchersAfterIt) {
  constexpr int kWatchers = 3;
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kRough);
    Node(kernel);
    kernel.SetStreamCapacity(2048);
    WatcherHub hub(kernel);
    ASSERT_EQ(hub.Listen("/run/vorn/node1"), std::nullopt) << seed;
    LocalKeyParser keys;
    std::vector<std::unique_ptr<SimWatcher>> watchers;
    for (int i = 0; i < kWatchers; ++i) {
      watchers.push_back(Connected(kernel, attach::Type::kHello, 100 + i));
      ASSERT_NE(watchers.back(), nullptr);
      for (int turn = 0; turn < 5; ++turn) RunHub(kernel, hub, keys, 10);  // accepted and greeted in turn
    }
    ASSERT_TRUE(hub.Shown()) << seed;
    watchers[0]->End().StopReading();  // the first to come falls behind
    VideoBuffer video;
    for (int frame = 0; frame < 40; ++frame) {
      for (int cell = 0; cell < 80; ++cell) video.bytes[(frame % 25 * 80 + cell) * 2] = static_cast<uint8_t>('a' + frame % 26);
      hub.Publish(video, frame % 25, 0);
      RunHub(kernel, hub, keys, 55);
      for (const auto& watcher : watchers) EXPECT_TRUE(watcher->Follow());
    }
    for (int turn = 0; turn < 10; ++turn) {  // the machine publishes at its waits
      hub.Publish(video, 0, 0);
      RunHub(kernel, hub, keys, 55);
      for (const auto& watcher : watchers) EXPECT_TRUE(watcher->Follow());
    }
    for (int i = 1; i < kWatchers; ++i) {
      EXPECT_TRUE(watchers[i]->Picture().video.bytes == video.bytes) << "seed " << seed << ", watcher " << i;
    }
    watchers[0]->End().ResumeReading();
    for (int turn = 0; turn < 10; ++turn) {  // nothing new is shown: the picture it skipped comes all the same
      RunHub(kernel, hub, keys, 55);
      watchers[0]->Follow();
    }
    EXPECT_TRUE(watchers[0]->Picture().video.bytes == video.bytes) << "seed " << seed << ": the stalled one catches up";
  }
}

TEST(PosixOnSimKernelTest, AWhoRequestIsAnsweredWhileTheSysopsShellRuns) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kSlackOnly);
    Node(kernel).AddProgram("/bin/sh", PromptingShell("$ "));
    WatcherHub hub(kernel);
    ASSERT_EQ(hub.Listen("/run/vorn/node1"), std::nullopt) << seed;
    hub.Describe({"1", "ANN SMITH", CallPlace::kShell, 1800}, "vt cp437 80x25");
    LocalKeyParser keys;
    const std::unique_ptr<SimWatcher> sysop = Connected(kernel, attach::Type::kHello, 100);
    for (int turn = 0; turn < 5; ++turn) RunHub(kernel, hub, keys, 10);
    const int64_t shellFrom = kernel.World().Now();
    std::unique_ptr<SimWatcher> asker;
    kernel.World().At(shellFrom + 1'000'000, [&] { asker = Connected(kernel, attach::Type::kWho, 200); });
    bool answeredInTime = false;
    kernel.World().At(shellFrom + 2'000'000, [&] {
      answeredInTime = asker && asker->Follow() && asker->Listing().has_value();
    });
    sysop->SendShellInputAt(shellFrom + 3'000'000, "exit\r");
    std::optional<ShellEnd> end;
    std::string why;
    const VideoBuffer video;
    EXPECT_TRUE(hub.RunShell(1, video, 0, 0, [&](SysopEndpoint& endpoint) {
      end = RunRelayedShell(kernel, "/bin/sh", endpoint, [] { return true; }, why);
    })) << seed;
    EXPECT_EQ(end, ShellEnd::kExited) << seed << " " << why;
    EXPECT_GE(kernel.World().Now(), shellFrom + 3'000'000) << seed;
    EXPECT_TRUE(answeredInTime) << seed << ": a who request waited for the shell";
    ASSERT_TRUE(asker->Listing().has_value()) << seed;
    EXPECT_EQ(asker->Listing()->caller, "ANN SMITH") << seed;
    EXPECT_TRUE(sysop->Follow());
    EXPECT_TRUE(sysop->Welcomed());
    EXPECT_EQ(sysop->ShellOutput().substr(0, 2), "$ ") << seed;
  }
}

// However the socket takes the listing (in pieces, or EAGAIN first), the
// who request gets it whole before its connection is let go.
TEST(PosixOnSimKernelTest, AWhoListingGoesWholeHoweverTheSocketTakesIt) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, {.shortCount = 0.9, .spuriousAgain = 0.5});
    Node(kernel);
    WatcherHub hub(kernel);
    ASSERT_EQ(hub.Listen("/run/vorn/node1"), std::nullopt) << seed;
    hub.Describe({"1", "ANN SMITH", CallPlace::kMenu, 1800}, "vt cp437 80x25");
    LocalKeyParser keys;
    const std::unique_ptr<SimWatcher> asker = Connected(kernel, attach::Type::kWho, 200);
    for (int turn = 0; turn < 20; ++turn) RunHub(kernel, hub, keys, 10);
    ASSERT_TRUE(asker->Follow()) << seed;
    ASSERT_TRUE(asker->Listing().has_value()) << seed;
    EXPECT_EQ(asker->Listing()->caller, "ANN SMITH") << seed;
  }
}

// A who request that comes while the door pauses (its wait takes no keys)
// is answered within the client's second all the same.
TEST(PosixOnSimKernelTest, AWhoRequestIsAnsweredWhileTheDoorPauses) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kSlackOnly);
    Node(kernel);
    PosixSettings settings;
    settings.console = "none";
    settings.listenPath = "/run/vorn/node1";
    PosixMachine machine(kernel, settings);
    machine.DescribeCall({"1", "ANN SMITH", CallPlace::kMenu, 1800});  // the socket opens
    std::unique_ptr<SimWatcher> asker;
    const int64_t asked = kernel.World().Now() + 200'000;
    kernel.World().At(asked, [&] { asker = Connected(kernel, attach::Type::kWho, 200); });
    bool answeredInTime = false;
    kernel.World().At(asked + 1'000'000, [&] { answeredInTime = asker && asker->Follow() && asker->Listing(); });
    machine.WaitTicks(55);  // the three seconds' pause before a hang-up
    EXPECT_TRUE(answeredInTime) << seed << ": the who request waited for the pause";
  }
}

// However late the kernel ends each sleep within its slack, the machine's
// idle wait for a tick returns on that tick, never on the one after.
TEST(PosixOnSimKernelTest, AnIdleWaitEndsOnItsTickDespiteTheTimersSlack) {
  const int32_t waits[] = {1, 18, 1092, 65'520};  // a tick, a second, a minute, an hour
  for (uint64_t seed = 1; seed <= 2 * kSeeds; ++seed) {
    SimKernel kernel(seed, {.timerSlack = true, .niced = seed % 2 == 0});  // a niced door's slack is five times more
    Node(kernel);
    PosixSettings settings;
    settings.console = "none";
    PosixMachine machine(kernel, settings);
    for (const int32_t ticks : waits) {
      const int32_t due = (machine.TickCount() + ticks) % kTicksPerDay;
      int32_t now = machine.TickCount();
      while (TicksAhead(now, due) > 0) {
        machine.IdleUntil(due, WakeOn::kLocalKey);
        now = machine.TickCount();
      }
      EXPECT_EQ(now, due) << "seed " << seed << ", a wait of " << ticks << " ticks";
    }
  }
}

// The console named by any name of the caller's own terminal is not used:
// no byte the caller types is ever a local key.
TEST(PosixOnSimKernelTest, NoNameOfTheCallersTerminalMakesItTheConsole) {
  for (const char* console : {"/dev/pts/0", "/dev/tty", "/proc/self/fd/0"}) {
    SimKernel kernel(1, kSlackOnly);
    std::unique_ptr<SimCaller> caller = host::StartOnPty(kernel);
    PosixSettings settings;
    settings.console = console;
    PosixMachine machine(kernel, settings);
    int16_t irq = 0;
    machine.SerialOpen(1, irq, 8, 'N', 38400, 0, 0);
    caller->SendAt(kernel.World().Now() + 1'000, "\x1b[1;3Pq");  // Alt-F1 and a key, were it the console
    const int32_t due = (machine.TickCount() + 18) % kTicksPerDay;
    for (int pass = 0; pass < 20 && machine.LocalKeyWaiting() == 0; ++pass) machine.IdleUntil(due, WakeOn::kInput);
    EXPECT_EQ(machine.LocalKeyWaiting(), 0) << console;
    EXPECT_GT(machine.SerialCharsWaiting(), 0) << console;
  }
}

}  // namespace
}  // namespace vorn
