// The caller's real line (SerialLine) on the simulated kernel, for every way
// a host starts the door and many seeds of short counts, spurious EAGAIN and
// timer slack: a cursor key whose bytes come in separate reads reaches the
// door whole, a TCP line goes without Nagle's delay, a stop key's purge
// loses nothing sent before the key, and a caller who stops reading is let
// go once a megabyte has waited a second.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include "platform/posix/TickClock.h"
#include "platform/posix/line/SerialLine.h"
#include "platform/sim/kernel/SimParties.h"

namespace vorn {
namespace {

constexpr sim::FaultRates kRough{.shortCount = 0.3, .spuriousAgain = 0.1, .timerSlack = true};
constexpr uint64_t kSeeds = 10;
constexpr int kHandedFd = 5;

// A host's start and the line setting that names the caller's line there.
struct HostStart {
  const char* how;
  std::function<std::unique_ptr<SimCaller>(SimKernel&)> start;
  LineSetting setting;
};

const HostStart kHostStarts[] = {
    {"pty", [](SimKernel& kernel) { return host::StartOnPty(kernel); }, {}},
    {"socket", [](SimKernel& kernel) { return host::StartOnSocket(kernel, kHandedFd); },
     {LineKind::kDescriptor, kHandedFd}},
    {"tcp", [](SimKernel& kernel) { return host::StartOnTcp(kernel, kHandedFd); }, {LineKind::kDescriptor, kHandedFd}},
    {"pipes", [](SimKernel& kernel) { return host::StartOnPipes(kernel); }, {}},
};

// The machine's wait for the caller's input, as long as `millis` at most;
// a wait that woke on the line has the line looked at again.
void WaitForInput(SimKernel& kernel, SerialLine& line, int millis) {
  pollfd watch{line.InputDescriptor(), POLLIN, 0};
  if (kernel.Poll(&watch, 1, millis) > 0) line.ProbeHangUp();
}

TEST(LineOnSimKernelTest, ACursorKeyInSeparateReadsReachesTheDoorWhole) {
  for (const HostStart& host : kHostStarts) {
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      SimKernel kernel(seed, kRough);
      std::unique_ptr<SimCaller> caller = host.start(kernel);
      SerialLine line(kernel);
      line.Open(host.setting, {});
      ASSERT_TRUE(line.Refusal().empty()) << host.how << ": " << line.Refusal();
      const int64_t start = kernel.World().Now();
      caller->SendInPieces(start + 1'000, "\x1b[A", {1, 1}, 20'000);
      caller->SendAt(start + 100'000, "y\r");
      std::string read;
      while (read.size() < 5 && kernel.World().Now() < start + 1'000'000) {
        WaitForInput(kernel, line, 55);
        const int64_t now = MonotonicMicros(kernel);
        if (line.CharsWaiting(now) == 0) continue;
        const int16_t first = line.ReadChar();
        read += static_cast<char>(first);
        if (first == 0x1b) {
          EXPECT_GE(line.CharsWaiting(now), 2) << host.how << " seed " << seed << ": ESC alone";
        }
      }
      EXPECT_EQ(read, "\x1b[Ay\r") << host.how << " seed " << seed;
    }
  }
}

TEST(LineOnSimKernelTest, ATcpLineHasNagleOffForTheCallAndAsFoundAfter) {
  SimKernel kernel;
  std::unique_ptr<SimCaller> caller = host::StartOnTcp(kernel, kHandedFd);
  SerialLine line(kernel);
  line.Open({LineKind::kDescriptor, kHandedFd}, {});
  int noDelay = -1;
  socklen_t size = sizeof noDelay;
  ASSERT_EQ(kernel.GetSockOpt(kHandedFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
  EXPECT_EQ(noDelay, 1);
  const int64_t start = kernel.World().Now();
  for (const char* echo : {"A", "B", "C"}) {  // a key's echo each, as a form sends them
    line.Send(echo, MonotonicMicros(kernel));
    line.Flush();
    kernel.Poll(nullptr, 0, 1);
  }
  EXPECT_EQ(caller->Received(), "ABC");
  EXPECT_LE(kernel.World().Now() - start, 3'100);  // no echo waited for an acknowledgement
  line.Close();
  kernel.GetSockOpt(kHandedFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size);
  EXPECT_EQ(noDelay, 0);
}

// A stop key's purge drops only what was sent after the caller's last key.
TEST(LineOnSimKernelTest, AStopKeysPurgeLosesNothingSentBeforeTheKey) {
  for (const bool callerReadsFirst : {false, true}) {
    for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
      SimKernel kernel(seed, kRough);
      kernel.SetStreamCapacity(8192);
      std::unique_ptr<SimCaller> caller = host::StartOnPty(kernel);
      SerialLine line(kernel);
      line.Open({}, {});
      caller->StopReading();
      const std::string before(3000, 'b');
      line.Send(before, MonotonicMicros(kernel));
      line.Drain();
      if (callerReadsFirst) caller->ResumeReading();
      caller->SendAt(kernel.World().Now() + 10'000, "\x0b");  // the stop key
      while (line.CharsWaiting(MonotonicMicros(kernel)) == 0) WaitForInput(kernel, line, 55);
      EXPECT_EQ(line.ReadChar(), 0x0b);
      caller->StopReading();
      line.Send(std::string(2000, 'a'), MonotonicMicros(kernel));
      line.Flush();
      line.FlushOutput();
      caller->ResumeReading();
      line.Drain();
      kernel.Poll(nullptr, 0, 10);
      const std::string& got = caller->Received();
      EXPECT_EQ(got.substr(0, before.size()), before) << "seed " << seed << ", read first " << callerReadsFirst;
      EXPECT_EQ(got.find_first_not_of("ba"), std::string::npos) << seed;
    }
  }
}

TEST(LineOnSimKernelTest, ACallerWhoStopsReadingIsLetGoOnceAMegabyteWaitedASecond) {
  for (uint64_t seed = 1; seed <= kSeeds; ++seed) {
    SimKernel kernel(seed, kRough);
    std::unique_ptr<SimCaller> caller = host::StartOnSocket(kernel, kHandedFd);
    SerialLine line(kernel);
    line.Open({LineKind::kDescriptor, kHandedFd}, {});
    caller->StopReading();
    const std::string screen(64 * 1024, '#');
    std::optional<int64_t> pastAMegabyte;
    size_t sent = 0;
    const auto waitedTooLong = [&] { return pastAMegabyte && kernel.World().Now() - *pastAMegabyte > 2'000'000; };
    while (!line.CarrierLost(MonotonicMicros(kernel)) && !waitedTooLong()) {
      line.Send(screen, MonotonicMicros(kernel));
      sent += screen.size();
      line.Flush();
      if (!pastAMegabyte && sent - caller->End()->In()->Held() > 1024 * 1024) pastAMegabyte = kernel.World().Now();
      pollfd room{line.OutputDescriptor(), POLLOUT, 0};
      kernel.Poll(&room, 1, 100);
    }
    ASSERT_TRUE(pastAMegabyte.has_value()) << seed;
    EXPECT_TRUE(line.CarrierLost(MonotonicMicros(kernel))) << seed;
    EXPECT_LE(kernel.World().Now() - *pastAMegabyte, 1'300'000) << seed;  // a second, and a wait's worth
  }
}

}  // namespace
}  // namespace vorn
