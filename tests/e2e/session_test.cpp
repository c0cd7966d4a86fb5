// Whole calls as a caller and a sysop make them: the door on a PTY line,
// the caller's screen in libvterm, the console in tmux. Every end of a call
// leaves exit status 0, the line's settings and the console as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

// The LastMinute call runs through its whole 60 s before the time-limit text comes, so that wait
// gets 80 s: the minute plus 20 s to spare.
constexpr Milliseconds kMinuteAndHangUp{80000};
constexpr const char* kTimeLimitText = "**** Time Limit Exceeded. Call Back Tomorrow ****";
constexpr const char* kReturnText = "Returning to BBS...";
constexpr const char* kLowTimeText = "**** Warning: Less than 2 minutes remaining this call.";

class SessionTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so no test sees another's PLAYERS.LST.
  // Being a member, the directory also outlives the DoorSession a test body creates in it.
  DoorDirectory directory_;
};

TEST_F(SessionTest, RegistrationListAndInfoAgreeOnBothScreens) {
  DoorSession door(directory_);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();

  ASSERT_TRUE(door.EnterForm()) << door.Describe();
  door.CallerTypes("Ann Player\rAnn Real\rAnnville\r");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  EXPECT_EQ(directory_.Read("PLAYERS.LST"), "Ann Player\r\nAnn Real\r\nAnnville\r\n");

  // A mark is a position in what the caller has received. Waits given it look at later output, so
  // the menu that ReachMenu already saw can't satisfy them; it is taken again before each key that
  // leaves a screen.
  size_t mark = door.Received();
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(2);
  ASSERT_TRUE(door.ScreenFileShown("Listing.ans", mark)) << door.Describe();
  ASSERT_TRUE(door.CallerSees("Annville")) << door.Describe();
  EXPECT_EQ(door.Caller().Row(6).substr(0, 10), "Ann Player");
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();

  mark = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(3);
  ASSERT_TRUE(door.KeyAwaitedAfterScreenFile("INFO1.ans", mark)) << door.Describe();
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();

  mark = door.Received();
  door.CallerTypes("x");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
  EXPECT_TRUE(door.ConsoleSettingsRestored());
}

// One way for a call to end. CallEndTest runs one call per row: minutes goes into the drop file,
// end drives the call to its finish, and how and minutesUsed build the expected closing line and
// log entry.
struct CallEnd {
  const char* name;
  std::string minutes;
  std::function<bool(DoorSession&)> end;  // false when a step on the way failed
  bool lineStays;                         // the caller's side is still there to be read
  const char* how;                        // the notice the console's closing line and the log give
  int minutesUsed;
};

void PrintTo(const CallEnd& c, std::ostream* out) { *out << c.name; }

// True means the key was sent, not that the door acted on it; CallEndTest finds that out by
// waiting for the end. If the player list never shows, no key goes out and the row fails at once.
bool SysopAltKey(DoorSession& door, char key) {
  if (!door.ReachPlayerList()) return false;
  door.SysopAlt(key);
  return true;
}

// A signal from outside, as a BBS or an administrator sends it. A SIGHUP
// that shows on neither terminal is taken as the caller's hang-up.
bool SignalAtTheMenu(DoorSession& door, int signal) {
  if (!door.ReachMenu()) return false;
  door.SignalDoor(signal);
  return true;
}

// In the Quit row && skips the choice when the menu never came, and the comma makes the result
// true whatever ChooseMenuItem returns.
const CallEnd kCallEnds[] = {
    {"Quit", "30", [](DoorSession& d) { return d.ReachMenu() && (d.ChooseMenuItem(4), true); }, true,
     kReturnText, 0},
    {"AltR", "30", [](DoorSession& d) { return SysopAltKey(d, 'r'); }, true, kReturnText, 0},
    {"AltX", "30", [](DoorSession& d) { return SysopAltKey(d, 'x'); }, true, kReturnText, 0},
    {"AltH", "30",
     [](DoorSession& d) { return SysopAltKey(d, 'h') && d.ConsoleRowShows(25, "Hanging Up..."); }, true,
     "Hanging Up...", 0},
    {"CarrierLoss", "30",
     [](DoorSession& d) {
       if (!d.ReachPlayerList()) return false;
       d.Line().Close();
       return d.ConsoleRowShows(25, "No Carrier, Communication Lost.");
     },
     false, "No Carrier, Communication Lost.", 0},
    {"NoMinutesLeft", "0", [](DoorSession& d) { return d.Line().WaitForBytesSince(0, kTimeLimitText); }, true,
     kTimeLimitText, 0},
    {"LastMinute", "1",
     [](DoorSession& d) {
       // Each search starts at byte 0, so text that arrived before its wait began still counts;
       // the order of bell, warning and limit is not checked. The last wait alone gets the longer
       // bound, as it spans the minute.
       return d.Line().WaitForBytesSince(0, "\a") && d.Line().WaitForBytesSince(0, kLowTimeText) &&
              d.Line().WaitForBytesSince(0, kTimeLimitText, kMinuteAndHangUp);
     },
     true, kTimeLimitText, 1},
    {"Sigterm", "30", [](DoorSession& d) { return SignalAtTheMenu(d, SIGTERM); }, true, "Ended by SIGTERM", 0},
    {"Sigint", "30", [](DoorSession& d) { return SignalAtTheMenu(d, SIGINT); }, true, "Ended by SIGINT", 0},
    {"SighupFromOutside", "30", [](DoorSession& d) { return SignalAtTheMenu(d, SIGHUP); }, true,
     "No Carrier, Communication Lost.", 0},
};

class CallEndTest : public SessionTest, public ::testing::WithParamInterface<CallEnd> {};

// After the end the console, given back as it was, says how the call ended,
// and the call log has the same in one line.
TEST_P(CallEndTest, EndsWithStatusZeroAndRestoresBothTerminals) {
  const CallEnd& how = GetParam();
  const std::string log = directory_.NewScratch() + "/calls.log";
  DoorSession door(directory_,
                   {.console = ConsoleKind::kTmux,
                    .dropFile = DoorSys("John Caller", how.minutes),
                    .environment = {"VORN_LOG=" + log}});
  ASSERT_TRUE(how.end(door)) << door.Describe();
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  if (how.lineStays) {
    EXPECT_TRUE(door.LineSettingsRestored());
  }
  EXPECT_TRUE(door.ConsoleSettingsRestored());
  const std::string minutes = std::to_string(how.minutesUsed) + " minute" + (how.minutesUsed == 1 ? "" : "s");
  const std::string closingLine = "Call of John Caller on node 1 ended after " + minutes + ": " + how.how;
  EXPECT_TRUE(door.Line().PumpUntil([&] { return door.Console().ShowsAcrossWraps(closingLine); })) << door.Describe();
  const std::string logged = ReadFile(log);
  // The log line opens with a 19-character time stamp that changes from run to run, so the
  // comparison starts behind it. min keeps substr from throwing on an empty or short log. As the
  // whole rest of the file is compared, a second line would fail the test.
  EXPECT_EQ(logged.substr(std::min<size_t>(logged.size(), 19)),
            "\t1\tJohn Caller\t" + std::string(how.how) + "\t" + std::to_string(how.minutesUsed) + "\n");
}

INSTANTIATE_TEST_SUITE_P(EveryWay, CallEndTest, ::testing::ValuesIn(kCallEnds),
                         [](const auto& info) { return std::string(info.param.name); });

class LineOnlyTest : public SessionTest, public ::testing::WithParamInterface<ConsoleKind> {};

// Neither kind of console gives a tmux screen to look at, so the checks stay on the caller's side:
// the menu text, the exit status and the line settings.
TEST_P(LineOnlyTest, StartToQuitWithoutConsole) {
  DoorSession door(directory_, {GetParam(), "DOOR.SYS", DoorSys("John Caller", "30")});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_NE(door.Caller().Row(7).find("REGISTER FOR PLAY"), std::string::npos) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_TRUE(door.LineSettingsRestored());
}

INSTANTIATE_TEST_SUITE_P(Lines, LineOnlyTest, ::testing::Values(ConsoleKind::kStdio, ConsoleKind::kHeadless),
                         [](const auto& info) {
                           return info.param == ConsoleKind::kStdio ? std::string("Stdio") : std::string("Headless");
                         });

}  // namespace
}  // namespace vorn::e2e
