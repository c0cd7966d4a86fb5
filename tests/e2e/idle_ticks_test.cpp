// After a long idle each timed event comes on the very tick the call clock
// and the inactivity watch give it, on a machine whose timed polls end late
// by the slack Linux allows them (0.1 %, up to 100 ms: a minute's wait would
// end a tick late). A preloaded shim gives the door that slack and lets its
// idles pass in an instant, pins its wall clock, and notes when each byte
// went out, so the tick of every event can be read off; the caller idles at
// the title, or in the form.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/posix/TickClock.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr long long kNoon = 1780315200;  // 2026-06-01 12:00 UTC
constexpr int64_t kTicksPerSecond = 18;  // the door's clock second
constexpr Milliseconds kCallWait{60000};

int64_t TickAt(int64_t wallMicros) { return TicksAtTimeOfDay(wallMicros % kMicrosPerDay); }

// The wall-clock moment of every byte the door wrote to its line: the
// shim's log holds each write to a terminal, and the line's descriptor is
// the one that carried the most.
class WriteTimes {
 public:
  explicit WriteTimes(const std::string& log) {
    std::map<int, std::vector<Write>> byDescriptor;
    std::istringstream lines(ReadFile(log));
    int fd = 0;
    Write write;
    while (lines >> fd >> write.bytes >> write.wallMicros) byDescriptor[fd].push_back(write);
    size_t most = 0;
    for (const auto& [descriptor, writes] : byDescriptor) {
      size_t total = 0;
      for (const Write& each : writes) total += each.bytes;
      if (total > most) {
        most = total;
        writes_ = writes;
      }
    }
  }

  // The tick at which byte `offset` of the line's stream went out; -1 when it never did.
  int64_t TickOfByte(size_t offset) const {
    const size_t write = WriteOf(offset);
    return write < writes_.size() ? TickAt(writes_[write].wallMicros) : -1;
  }
  // The tick of the write before the one that carried byte `offset`: the
  // door writes nothing while it idles, so the idle began then.
  int64_t TickOfWriteBefore(size_t offset) const {
    const size_t write = WriteOf(offset);
    return write > 0 && write < writes_.size() ? TickAt(writes_[write - 1].wallMicros) : -1;
  }

 private:
  struct Write {
    size_t bytes = 0;
    int64_t wallMicros = 0;
  };
  size_t WriteOf(size_t offset) const {
    size_t end = 0;
    for (size_t write = 0; write < writes_.size(); ++write) {
      end += writes_[write].bytes;
      if (offset < end) return write;
    }
    return writes_.size();
  }

  std::vector<Write> writes_;
};

// At the title the event's second counts from the call's start, whose
// second is that of the door's first bytes (or the one before); in the form
// from the key wait's, which is that of the bytes sent as it began.
enum class Idle { kAtTheTitle, kInTheForm };

struct IdleCase {
  const char* name;
  Idle where;
  int minutes;           // granted by the drop file
  const char* event;     // what the caller is sent
  int secondsFromStart;  // the event's clock second, counted from the call's or the key wait's second
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

// The clock starts a second early, so the limit comes minutes * 60 - 1
// seconds after the call's start, the warning with 119 seconds left; the
// inactivity warning in the first second past 90 idle ones.
const IdleCase kCases[] = {
    {"TimeLimitAfterAMinute", Idle::kAtTheTitle, 1, "Time Limit Exceeded", 1 * 60 - 1},
    {"TimeLimitAfterThreeMinutes", Idle::kAtTheTitle, 3, "Time Limit Exceeded", 3 * 60 - 1},
    {"TimeLimitAfterTenMinutes", Idle::kAtTheTitle, 10, "Time Limit Exceeded", 10 * 60 - 1},
    {"LowTimeWarningAfterAMinute", Idle::kAtTheTitle, 3, "Less than 2 minutes", 3 * 60 - 1 - 119},
    {"LowTimeWarningAfterThreeMinutes", Idle::kAtTheTitle, 5, "Less than 2 minutes", 5 * 60 - 1 - 119},
    {"LowTimeWarningAfterTenMinutes", Idle::kAtTheTitle, 12, "Less than 2 minutes", 12 * 60 - 1 - 119},
    {"InactivityWarningInTheForm", Idle::kInTheForm, 30, "User inactivity timeout in 30 seconds", 91},
};

class IdleTicksTest : public ::testing::TestWithParam<IdleCase> {
 protected:
  void SetUp() override {
    const std::string scratch = directory_.NewScratch();
    fastIdle_ = scratch + "/fast-idle";
    writeLog_ = scratch + "/writes.log";
  }

  DoorOptions Options() const {
    DoorOptions options{.console = ConsoleKind::kHeadless,
                        .dropFile = DoorSys("John Caller", std::to_string(GetParam().minutes))};
    options.environment = {"TZ=UTC", std::string("LD_PRELOAD=") + VORN_WALL_CLOCK_SHIM,
                           "VORN_TEST_WALL_START=" + std::to_string(kNoon), "VORN_TEST_FAST_IDLE=" + fastIdle_,
                           "VORN_TEST_WRITE_LOG=" + writeLog_, "ASAN_OPTIONS=verify_asan_link_order=0"};
    return options;
  }

  void IdleFast() const { std::ofstream(fastIdle_) << "on\n"; }

  DoorDirectory directory_;
  std::string fastIdle_;
  std::string writeLog_;
};

// The clock second counted from lies in the second of the bytes the case
// names, or just before, so the event's tick is the first of one of two
// seconds; a tick late is the first of neither.
TEST_P(IdleTicksTest, TheEventComesOnItsTick) {
  const IdleCase& c = GetParam();
  if (c.where == Idle::kAtTheTitle) IdleFast();
  DoorSession door(directory_, Options());
  size_t idleFrom = 0;
  if (c.where == Idle::kInTheForm) {
    ASSERT_TRUE(door.ReachForm()) << door.Describe();
    idleFrom = door.Received();
    IdleFast();
  }
  ASSERT_TRUE(door.ReceivedSince(idleFrom, c.event, kCallWait)) << door.Describe();
  door.WaitForEnd(kCallWait);

  const size_t eventAt = door.Line().Received().find(c.event, idleFrom);
  const WriteTimes times(writeLog_);
  const int64_t at = times.TickOfByte(eventAt);
  const int64_t before = c.where == Idle::kAtTheTitle ? times.TickOfByte(0) : times.TickOfWriteBefore(eventAt);
  ASSERT_GE(before, 0);
  const int64_t fromSecond = before / kTicksPerSecond;
  const int64_t onTime = (fromSecond + c.secondsFromStart) * kTicksPerSecond;
  // A write's tick is read off its wall-clock time, while the door counts
  // on its steady clock from the tick it read at the start: the two may
  // differ by the part of a tick the start fell in, so the byte may show a
  // tick before the one the door counted. A tick after is late.
  const auto onTick = [&](int64_t due) { return at == due || at == due - 1; };
  EXPECT_TRUE(onTick(onTime) || onTick(onTime - kTicksPerSecond))
      << c.event << " at tick " << at << ", due at tick " << onTime << " or " << onTime - kTicksPerSecond;
}

INSTANTIATE_TEST_SUITE_P(SlackedPolls, IdleTicksTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
