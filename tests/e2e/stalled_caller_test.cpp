// A caller who stops reading in the middle of a screen file: the door's
// line fills and stays full. Every end still comes on time (within about 2 s
// beyond the end's own pause), and an attached sysop still gets pictures
// while the door's sends wait. Nothing here reads the caller's line once it
// has stalled: the harness's own waits would, so these tests poll the door
// and the watcher's pane themselves.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/e2e/harness/AttachedSysop.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kScreenFileSize = 256 * 1024;
constexpr Milliseconds kOnTime{2000};        // beyond the end's own pause
constexpr Milliseconds kStallSettles{1500};  // the line full and the door's patience spent

// From the menu the door shows the 256 KB information screen, and the
// caller reads nothing of it (a caller that reads on takes it whole in one
// go). What the caller had received before it.
size_t StallInScreenFile(DoorSession& door) {
  const size_t mark = door.Received();
  door.ChooseMenuItem(3);
  std::this_thread::sleep_for(kStallSettles);
  return mark;
}

// Polls without reading the line; the time the door took to end, if it did.
std::optional<Milliseconds> TimeToEnd(DoorSession& door, Milliseconds bound) {
  const auto start = Clock::now();
  while (Clock::now() - start < bound) {
    if (!door.Running()) return std::chrono::duration_cast<Milliseconds>(Clock::now() - start);
    std::this_thread::sleep_for(Milliseconds(10));
  }
  return std::nullopt;
}

struct EndCase {
  const char* name;
  const char* minutes;      // the caller's time
  Milliseconds ownPause;    // what the end waits by design: DTR held low, the carrier-loss notice
  std::function<void(DoorSession&)> end;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

const EndCase kEnds[] = {
    {"Sighup", "30", Milliseconds(1000), [](DoorSession& d) { d.SignalDoor(SIGHUP); }},
    {"Sigterm", "30", Milliseconds(0), [](DoorSession& d) { d.SignalDoor(SIGTERM); }},
    {"AltH", "30", Milliseconds(3000), [](DoorSession& d) { d.SysopAlt('h'); }},
    {"AltR", "30", Milliseconds(0), [](DoorSession& d) { d.SysopAlt('r'); }},
    {"TimeLimit", "1", Milliseconds(3000), [](DoorSession& d) { d.SysopAlt('-'); }},  // a minute less: none left
    {"CarrierLoss", "30", Milliseconds(1000), [](DoorSession& d) { d.Line().Close(); }},
};

class StalledCallerEndTest : public ::testing::TestWithParam<EndCase> {
 protected:
  DoorDirectory directory_;
};

TEST_P(StalledCallerEndTest, EndsOnTime) {
  const EndCase& c = GetParam();
  directory_.Write("INFO1.ans", BlockArt(kScreenFileSize));
  DoorSession door(directory_, {ConsoleKind::kTmux, "DOOR.SYS", DoorSys("John Caller", c.minutes)});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  const size_t mark = StallInScreenFile(door);
  ASSERT_TRUE(door.Running());
  c.end(door);
  const auto took = TimeToEnd(door, c.ownPause + kOnTime);
  ASSERT_TRUE(took.has_value()) << "still running after " << (c.ownPause + kOnTime).count() << " ms";
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_LT(door.Received() - mark, kScreenFileSize) << "the line was not full";
}

INSTANTIATE_TEST_SUITE_P(Ends, StalledCallerEndTest, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

// The watcher's pane is read without pumping the caller's line: its
// AttachedSysop waits pump a line of their own that nobody uses.
TEST(StalledCaller, AnAttachedSysopKeepsGettingPictures) {
  DoorDirectory directory;
  directory.Write("INFO1.ans", BlockArt(kScreenFileSize));
  DoorOptions options{ConsoleKind::kHeadless, "DOOR.SYS", DoorSys("John Caller", "30")};
  options.consoleSocket = directory.NewScratch() + "/node1/console.sock";
  DoorSession door(directory, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  CallerLine unused;
  AttachedSysop sysop(directory.NewScratch(), options.consoleSocket, unused);
  ASSERT_TRUE(sysop.RowShows(25, "John Caller")) << sysop.ScreenText();
  const size_t mark = StallInScreenFile(door);
  EXPECT_TRUE(sysop.Shows("end of the block art")) << sysop.ScreenText();
  EXPECT_EQ(door.Received(), mark) << "the caller read on";
  sysop.Alt('h');
  EXPECT_TRUE(TimeToEnd(door, Milliseconds(3000) + kOnTime).has_value());
}

}  // namespace
}  // namespace vorn::e2e
