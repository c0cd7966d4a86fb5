// The call clock and the status area on the simulated machine: the minutes
// shown, the one low-time warning, the end at no time left, the settings
// that switch parts off, the pass of midnight and the notice row.
#include <gtest/gtest.h>

#include "door/supervision/CallClock.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

constexpr int32_t kSecond = 18;                    // ticks in a clock second
constexpr int32_t kMorningSecond = 32760;
constexpr int32_t kMidnightTick = 1573040;

// A door started at a clock-second boundary, whose clock the test sets by
// the seconds the caller has left.
struct ClockDoor : DoorHarness {
  using DoorHarness::DoorHarness;
  int32_t startSecond = kMorningSecond;

  void StartAt(int32_t second) {
    startSecond = second;
    sim.SetTickCount(second * kSecond);
    EXPECT_EQ(Start(), std::nullopt);
    sim.TakeSent();
  }
  // Moves the clock to where `left` seconds remain of the time granted.
  void LeaveSeconds(int32_t left) {
    sim.SetTickCount((startSecond - 1 + door.TimeLimitSeconds - left) * kSecond);
  }
  std::optional<int> Check() {
    return EndOf([this] { UpdateStatus(door, 0); });
  }
  std::string TimeField() const { return sim.RowText(25).substr(71); }
};

const Text kWarning = "\a\r\n\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";

TEST(CallClock, TimeFieldShowsTheMinutesLeftRoundedUp) {
  struct Case {
    int32_t left;
    const char* field;
  };
  const Case cases[] = {
      {1799, " 30 min. "}, {120, " 3 min. "}, {119, " 2 min. "}, {60, " 2 min. "},
      {59, " 1 min. "},    {1, " 1 min. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    ClockDoor h;
    h.StartAt(kMorningSecond);
    h.LeaveSeconds(c.left);
    EXPECT_EQ(h.Check(), std::nullopt);
    EXPECT_EQ(h.TimeField().substr(0, std::string(c.field).size()), c.field);
    EXPECT_EQ(h.sim.Video().AttrAt(25, 72), 27);
  }
}

// A clock found past the limit draws its field before the call ends (and
// the end's notice blanks it): a blank before zero or more, a minus below.
TEST(CallClock, TimeFieldPastTheLimit) {
  struct Case {
    int32_t left;
    const char* field;
  };
  const Case cases[] = {{0, " 1 min. "}, {-59, " 1 min. "}, {-60, " 0 min. "}, {-130, "-1 min. "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    ClockDoor h;
    h.StartAt(kMorningSecond);
    WriteTimeField(h.door, c.left);
    EXPECT_EQ(h.TimeField().substr(0, 8), c.field);
  }
}

TEST(CallClock, ThirtyMinutesShowThirtyAtStart) {
  ClockDoor h;
  h.StartAt(kMorningSecond);
  EXPECT_EQ(h.door.TimeLimitSeconds, 1800);
  EXPECT_EQ(h.TimeField(), " 30 min. ");
}

TEST(CallClock, WarnsOnceBelowTheThreshold) {
  ClockDoor h;
  h.StartAt(kMorningSecond);
  h.LeaveSeconds(120);
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.sim.TakeSent(), "") << "120 is not below 120";
  h.LeaveSeconds(119);
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.sim.TakeSent(), kWarning) << "bell, then the text framed by CR LF";
  h.LeaveSeconds(100);
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.sim.TakeSent(), "") << "given once";
}

TEST(CallClock, EndsTheCallWithNoTimeLeft) {
  ClockDoor h;
  h.StartAt(kMorningSecond);
  h.LeaveSeconds(1);
  EXPECT_EQ(h.Check(), std::nullopt);
  h.sim.TakeSent();
  const size_t dtrBefore = h.sim.DtrLog().size();
  h.LeaveSeconds(0);
  const int64_t expiredAt = h.sim.Now();
  EXPECT_EQ(h.Check(), 0);
  EXPECT_EQ(h.sim.TakeSent(), "\a" + h.door.messages[19] + "\x1b[0m");
  EXPECT_EQ(h.sim.RowText(24).substr(69, 10), "Exceeded  ");
  EXPECT_EQ(h.sim.RowText(24).substr(0, 20), h.door.messages[24].substr(0, 20)) << "the title stays";
  ASSERT_EQ(h.sim.DtrLog().size(), dtrBefore + 2);
  EXPECT_FALSE(h.sim.DtrLog()[dtrBefore].on);
  EXPECT_TRUE(h.sim.DtrLog()[dtrBefore + 1].on);
  EXPECT_EQ(h.sim.DtrLog()[dtrBefore + 1].tick - expiredAt, 55) << "DTR low for setting 1 ticks";
  EXPECT_EQ(h.sim.RowText(25).substr(28, 21), "  Returning to BBS...");
  EXPECT_EQ(h.sim.CloseCount(), 1);
}

TEST(CallClock, MinutesZeroEndTheCallDuringStartUp) {
  DoorHarness h;
  h.tables.messages[35] = "0";
  EXPECT_EQ(h.Start(), 0);
  EXPECT_NE(h.sim.Sent().find(h.door.messages[19]), Text::npos);
  EXPECT_EQ(h.sim.RowText(24).substr(69, 10), "Exceeded  ");
  ASSERT_GE(h.sim.DtrLog().size(), 2u);
  EXPECT_FALSE(h.sim.DtrLog()[h.sim.DtrLog().size() - 2].on);
}

// Each setting that switches a part off, checked at 119 seconds left (a
// warning is due) and then at 0 (the end is due).
TEST(CallClock, SettingsSwitchOffTheWarningAndTheDrawingButNotTheEnd) {
  struct Case {
    const char* name;
    int element;
    int16_t value;
    bool warned;
    const char* field;  // what row 25 shows from column 72
  };
  const Case cases[] = {
      {"door's values", 13, 120, true, " 2 min. "},
      {"warning off", 13, 0, false, " 2 min. "},
      {"warning threshold negative", 13, -5, false, " 2 min. "},
      {"status rows off", 17, 0, true, "        "},
      {"paused time field", 9, 0, true, " Paused  "},
      {"time field mode 2", 9, 2, true, " Paused  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockDoor h;
    h.tables.settings[c.element] = c.value;
    h.StartAt(kMorningSecond);
    h.LeaveSeconds(119);
    EXPECT_EQ(h.Check(), std::nullopt);
    EXPECT_EQ(h.sim.TakeSent() == kWarning, c.warned);
    EXPECT_EQ(h.TimeField().substr(0, 8), std::string(c.field).substr(0, 8));
    h.LeaveSeconds(0);
    EXPECT_EQ(h.Check(), 0) << "the limit holds whatever the settings";
    EXPECT_EQ(h.sim.RowText(24).substr(69, 10), "Exceeded  ");
    EXPECT_EQ(h.sim.RowText(25).substr(28, 21), "  Returning to BBS...") << "the notice ignores setting 17";
  }
}

TEST(CallClock, StatusRowsOffDrawNothing) {
  ClockDoor h;
  h.tables.settings[17] = 0;
  h.StartAt(kMorningSecond);
  EXPECT_EQ(h.sim.RowText(25), std::string(80, ' '));
  EXPECT_EQ(h.sim.Video().AttrAt(25, 1), 7) << "the console's own blank row";
  UpdateStatus(h.door, 1);
  EXPECT_EQ(h.sim.RowText(25), std::string(80, ' '));
}

TEST(CallClock, FullRedrawLaysOutTheStatusRows) {
  struct Case {
    const char* name;
    CallerInfo caller;
    const char* connection;
  };
  const Case cases[] = {
      {"remote", testing::AnsiCaller(), "38400 Baud"},
      {"local", testing::LocalCaller(), "Local Mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClockDoor h(c.caller);
    h.StartAt(kMorningSecond);
    WriteVideo(h.sim.Video(), "stale", 25, 10, 7);
    UpdateStatus(h.door, 1);
    const std::string row25 = h.sim.RowText(25);
    EXPECT_EQ(row25.substr(1, h.door.messages[30].size()), h.door.messages[30]);
    EXPECT_EQ(row25.substr(41, std::string(c.connection).size()), c.connection);
    EXPECT_EQ(row25.find("stale"), std::string::npos) << "the rows are blanked first";
    EXPECT_EQ(h.sim.RowText(24), h.door.messages[24]);
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(h.sim.Video().AttrAt(24, column), 27);
      ASSERT_EQ(h.sim.Video().AttrAt(25, column), 27);
    }
  }
}

TEST(CallClock, NoTitleRowWhenTheTextWindowReachesRow24) {
  ClockDoor h;
  h.tables.settings[6] = 24;
  h.StartAt(kMorningSecond);
  WriteVideo(h.sim.Video(), "caller's text", 24, 1, 7);
  UpdateStatus(h.door, 1);
  EXPECT_EQ(h.sim.RowText(24).substr(0, 13), "caller's text");
  EXPECT_EQ(h.sim.RowText(25).substr(1, 10), "John Smith");
}

TEST(CallClock, OtherModesDoNothing) {
  for (int16_t mode : {int16_t{2}, int16_t{-1}, int16_t{100}}) {
    SCOPED_TRACE(mode);
    ClockDoor h;
    h.StartAt(kMorningSecond);
    h.LeaveSeconds(0);
    const VideoBuffer before = h.sim.Video();
    EXPECT_EQ(EndOf([&] { UpdateStatus(h.door, mode); }), std::nullopt);
    EXPECT_EQ(h.sim.Video().bytes, before.bytes);
    EXPECT_EQ(h.sim.Sent().find(h.door.messages[19]), Text::npos);
  }
}

// Started ten seconds before midnight: after midnight the tick count starts
// again from 0, and the clock must go on counting down, not up.
TEST(CallClock, CountsOnAcrossMidnight) {
  ClockDoor h;
  h.StartAt(kMidnightTick / kSecond - 10);
  h.sim.AdvanceTicks(330 * kSecond);
  ASSERT_LT(h.sim.TickCount(), 400 * kSecond) << "the tick count has restarted";
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.TimeField(), " 25 min. ");
  h.sim.AdvanceTicks((1790 - 330) * kSecond);
  EXPECT_EQ(h.Check(), std::nullopt);
  h.sim.TakeSent();
  h.sim.AdvanceTicks(12 * kSecond);
  EXPECT_EQ(h.Check(), 0) << "the 30 minutes end on time after midnight";
  EXPECT_NE(h.sim.TakeSent().find(h.door.messages[19]), Text::npos);
}

// The sysop's added minutes make the elapsed count negative; that is no
// midnight, and the minutes are kept across a real midnight too.
TEST(CallClock, AddedMinutesSurviveMidnight) {
  ClockDoor h;
  h.StartAt(kMidnightTick / kSecond - 10);
  h.door.ClockStart += 3 * 60;
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.TimeField(), " 33 min. ");
  h.sim.AdvanceTicks(330 * kSecond);
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.TimeField(), " 28 min. ");
}

TEST(ShowStatusMessage, CentresLeaningLeftAndCutsAtColumn80) {
  struct Case {
    size_t length;
    int column;
  };
  const Case cases[] = {{14, 33}, {31, 24}, {1, 39}, {78, 1}, {79, 1}, {85, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ClockDoor h;
    h.StartAt(kMorningSecond);
    Text text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('A' + i % 26);
    ShowStatusMessage(h.door, text);
    const std::string expected =
        (std::string(c.column - 1, ' ') + text).substr(0, 80) + std::string(80, ' ');
    EXPECT_EQ(h.sim.RowText(25), expected.substr(0, 80));
    EXPECT_EQ(h.sim.Video().AttrAt(25, 80), 27);
    EXPECT_EQ(h.sim.RowText(24), h.door.messages[24]) << "nothing spills over";
  }
}

// The time field is put together only when its minutes change; a notice
// blanks its row, and the next clock check, in the same minute, puts the
// field back beside the notice.
TEST(ShowStatusMessage, TheNextClockCheckPutsTheTimeFieldBack) {
  ClockDoor h;
  h.StartAt(kMorningSecond);
  h.LeaveSeconds(1799);
  EXPECT_EQ(h.Check(), std::nullopt);
  ShowStatusMessage(h.door, "Sysop chat ended");
  EXPECT_EQ(h.TimeField(), std::string(9, ' '));
  EXPECT_EQ(h.Check(), std::nullopt);
  EXPECT_EQ(h.TimeField(), " 30 min. ");
  EXPECT_NE(h.sim.RowText(25).find("Sysop chat ended"), std::string::npos);
}

}  // namespace
}  // namespace vorn
