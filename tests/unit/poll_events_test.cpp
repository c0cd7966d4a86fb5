// The poll loop on the simulated machine: every hot key with its condition
// met and not, the time keys, the shell sequence, hang-up, carrier loss and
// the return to the BBS, and a caller who sends what looks like a hot key.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "door/supervision/CallClock.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/KeyInput.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

// Timer ticks counted as one second: the tests multiply seconds by this before they set or advance
// the simulated clock.
constexpr int32_t kSecond = 18;
// Set as 32760 * 18 = 589680 ticks. The call's ClockStart then stands at 32759, so a single Alt-=
// moves it to 32819, past what 16 bits hold.
constexpr int32_t kMorningSecond = 32760;

struct PollDoor : DoorHarness {
  using DoorHarness::DoorHarness;
  // Changes to tables must be made before this call, since the start reads them. Whatever the
  // start sends is thrown away, so a later TakeSent shows only what the tested step sent.
  void StartInTheMorning() {
    sim.SetTickCount(kMorningSecond * kSecond);
    EXPECT_EQ(Start(), std::nullopt);
    sim.TakeSent();
  }
  // One pass of the loop: nullopt when PollEvents returns and the call goes on, the exit code when
  // it ends the call.
  std::optional<int> Poll() {
    return EndOf([this] { PollEvents(door); });
  }
  // The last nine cells of the 80-column row, from column 72 on; " 31 min. " fills them exactly.
  std::string TimeField() const { return sim.RowText(25).substr(71); }
};

// Row 25 as the sysop sees it during every pause the door makes.
struct NoticeRecorder : SimMachine {
  std::vector<std::string> rowsDuringWaits;
  // The row is copied before the base class lets time pass, so each entry is what stood on screen
  // during that pause, even if a later notice overwrites it.
  void WaitTicks(int16_t count) override {
    rowsDuringWaits.push_back(RowText(25));
    SimMachine::WaitTicks(count);
  }
};

struct RecordedDoor {
  NoticeRecorder sim;
  // Built on a reference to sim, so sim has to stay declared above it.
  DoorState door{sim};
  DoorTables tables = FillDoorTables(testing::AnsiCaller(), kDos);

  void Start() {
    int16_t portMode = kFossilPort;
    int16_t irq = 0;
    InitDoor(door, tables.messages, tables.settings, portMode, 2, irq);
    sim.TakeSent();
  }
};

// The cells where a notice of this length sits: from column (80 - length) / 2.
std::string NoticeAt(const std::string& row, TextView notice) {
  // The extra 1 turns a column into a string index: the 14 characters of " Hanging Up..." give (80
  // - 14) / 2 = 33, index 32. An odd length rounds down to the left. A notice of 79 characters or
  // more would wrap the unsigned index and make substr throw.
  return row.substr((80 - notice.size()) / 2 - 1, notice.size());
}

enum class Effect { kNothing, kReturn, kHangUp, kShell, kMinuteLess, kMinuteMore, kChat };

struct HotKeyCase {
  const char* name;
  uint8_t scanCode;
  int element;  // the setting changed for the case; 0 for none
  // Not used when element is 0; the settings then keep their defaults.
  int16_t value;
  Effect effect;
};

// Rows with a setting at 2 tell an exact test from a nonzero one: 2 disables Alt-R (setting 12)
// and Alt-minus (setting 14), while setting 9 at 2 still lets Alt-minus work. Alt-H ignores
// setting 12. Alt-Q stands for a key without any action, which must still be taken from the queue.
const HotKeyCase kHotKeyCases[] = {
    {"Alt-R", scan::kAltR, 0, 0, Effect::kReturn},
    {"Alt-R, setting 12 = 0", scan::kAltR, 12, 0, Effect::kNothing},
    {"Alt-R, setting 12 = 2", scan::kAltR, 12, 2, Effect::kNothing},
    {"Alt-X", scan::kAltX, 0, 0, Effect::kReturn},
    {"Alt-X, setting 12 = 0", scan::kAltX, 12, 0, Effect::kNothing},
    {"Alt-H", scan::kAltH, 0, 0, Effect::kHangUp},
    {"Alt-H, setting 12 = 0", scan::kAltH, 12, 0, Effect::kHangUp},
    {"Alt-J", scan::kAltJ, 0, 0, Effect::kShell},
    {"Alt-minus", scan::kAltMinus, 0, 0, Effect::kMinuteLess},
    {"Alt-minus, setting 14 = 0", scan::kAltMinus, 14, 0, Effect::kNothing},
    {"Alt-minus, setting 14 = 2", scan::kAltMinus, 14, 2, Effect::kNothing},
    {"Alt-minus, setting 9 = 0", scan::kAltMinus, 9, 0, Effect::kNothing},
    {"Alt-minus, setting 9 = 2", scan::kAltMinus, 9, 2, Effect::kMinuteLess},
    {"Alt-=", scan::kAltEquals, 0, 0, Effect::kMinuteMore},
    {"Alt-=, setting 14 = 0", scan::kAltEquals, 14, 0, Effect::kNothing},
    {"Alt-=, setting 9 = 0", scan::kAltEquals, 9, 0, Effect::kNothing},
    {"Alt-C", scan::kAltC, 0, 0, Effect::kChat},
    {"Alt-C, setting 16 = 1", scan::kAltC, 16, 1, Effect::kNothing},
    {"Alt-Q", scan::kAltQ, 0, 0, Effect::kNothing},
};

TEST(HotKeys, EachKeyActsOnlyWhenItsConditionHolds) {
  for (const HotKeyCase& c : kHotKeyCases) {
    SCOPED_TRACE(c.name);
    // A fresh door for each row, since some keys end the call and close the port.
    PollDoor h;
    if (c.element != 0) h.tables.settings[c.element] = c.value;
    h.StartInTheMorning();
    const int32_t clockStart = h.door.ClockStart;
    // The start has already logged DTR going on, so only growth beyond this count means a hang-up.
    const size_t dtrChanges = h.sim.DtrLog().size();
    h.sim.PressAlt(c.scanCode);
    // Due four ticks later, so a poll that returns at once leaves it out of the count of waiting
    // keys below.
    h.sim.PressKeyAt(h.sim.Now() + 4, '\x1b');  // ends a chat, should one start

    const auto end = h.Poll();
    const Text sent = h.sim.TakeSent();
    Effect effect = Effect::kNothing;
    if (end) {
      EXPECT_EQ(*end, 0);
      // Both ways out give exit code 0, the same last notice and one port close; only the DTR
      // changes tell them apart.
      effect = h.sim.DtrLog().size() > dtrChanges ? Effect::kHangUp : Effect::kReturn;
      EXPECT_EQ(NoticeAt(h.sim.RowText(25), h.door.messages[17]), h.door.messages[17]);
      EXPECT_EQ(h.sim.CloseCount(), 1);
    } else if (h.sim.ShellRuns() == 1) {
      effect = Effect::kShell;
    } else if (h.door.ClockStart != clockStart) {
      // Time used is counted from ClockStart, so moving it a minute back takes a minute from the
      // caller. Anything other than -60 lands in kMinuteMore, which is why the next check pins the
      // size of the step.
      effect = h.door.ClockStart - clockStart == -60 ? Effect::kMinuteLess : Effect::kMinuteMore;
      EXPECT_EQ(std::abs(h.door.ClockStart - clockStart), 60);
    } else if (sent.find("Sysop Chat Mode Entered") != Text::npos) {
      effect = Effect::kChat;
      EXPECT_EQ(h.door.settings[16], 0) << "the chat is over";
    } else {
      EXPECT_EQ(sent, "");
    }
    EXPECT_EQ(effect, c.effect);
    if (!end) {
      EXPECT_EQ(h.sim.LocalKeysWaiting(), 0u) << "the Alt key is taken, listed or not";
    }
  }
}

TEST(HotKeys, OnlyReadWhileAltIsHeld) {
  PollDoor h;
  h.StartInTheMorning();
  h.sim.PressExtended(scan::kAltH);  // the same scan code without Alt
  h.sim.PressKey('x');
  EXPECT_EQ(h.Poll(), std::nullopt);
  EXPECT_EQ(h.sim.LocalKeysWaiting(), 2u) << "ordinary keys stay for the key input";
  // The one entry is the line raised at the start; a hang-up would have added more.
  EXPECT_TRUE(h.sim.DtrLog().size() == 1u && h.sim.DtrLog()[0].on);
}

TEST(HotKeys, OneKeyPerPoll) {
  PollDoor h;
  h.StartInTheMorning();
  const int32_t clockStart = h.door.ClockStart;
  h.sim.PressAlt(scan::kAltEquals);
  h.sim.PressAlt(scan::kAltEquals);
  EXPECT_EQ(h.Poll(), std::nullopt);
  EXPECT_EQ(h.door.ClockStart, clockStart + 60);
  // The second press stays queued for the next poll.
  EXPECT_EQ(h.sim.LocalKeysWaiting(), 1u);
}

TEST(TimeKeys, AltMinusBringsTheCallToItsEnd) {
  PollDoor h;
  // The call's limit in minutes, as text. The start leaves 180 - 1 = 179 seconds; the three
  // presses bring that to 119, 59 and -1.
  h.tables.messages[35] = "3";
  h.StartInTheMorning();
  const char* fields[] = {" 2 min. ", " 1 min. "};
  for (const char* field : fields) {
    h.sim.PressAlt(scan::kAltMinus);
    EXPECT_EQ(h.Poll(), std::nullopt);
    UpdateStatus(h.door, 0);
    // A started minute counts as a whole one, so 119 seconds show as 2 and 59 as 1.
    EXPECT_EQ(h.TimeField().substr(0, 8), field);
  }
  h.sim.PressAlt(scan::kAltMinus);
  EXPECT_EQ(h.Poll(), std::nullopt) << "the key itself checks no clock";
  // With -1 second left, it is the status update that sends the time-up message and ends the call.
  EXPECT_EQ(EndOf([&] { UpdateStatus(h.door, 0); }), 0);
  EXPECT_NE(h.sim.TakeSent().find(h.door.messages[19]), Text::npos);
  EXPECT_EQ(h.sim.RowText(24).substr(69, 10), "Exceeded  ");
}

TEST(TimeKeys, AltEqualsWorksFromTheStartOfTheCall) {
  PollDoor h;
  // Queued before the start and never polled for here, so the start itself has to serve it: 30
  // minutes become 31.
  h.sim.PressAlt(scan::kAltEquals);
  h.StartInTheMorning();
  EXPECT_EQ(h.TimeField(), " 31 min. ");
  EXPECT_EQ(h.door.ClockStart, kMorningSecond - 1 + 60);
}

// At the ends of the 32-bit range the time keys stop instead of wrapping:
// Alt-= on the longest call keeps it the longest, Alt-minus on a call whose
// limit stands at the bottom keeps it expired.
TEST(TimeKeys, StopAtTheEndsOfTheRange) {
  constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int32_t kLeast = std::numeric_limits<int32_t>::min();
  PollDoor h;
  // More minutes than 32 bits of seconds can hold, so the limit settles at the maximum; one second
  // is already used after the start.
  h.tables.messages[35] = "99999999999";
  h.StartInTheMorning();
  EXPECT_EQ(SecondsLeft(h.door), kMost - 1);
  // The first press can add only the one missing second, the other two nothing.
  for (int press = 0; press < 3; ++press) {
    h.sim.PressAlt(scan::kAltEquals);
    EXPECT_EQ(h.Poll(), std::nullopt);
    EXPECT_EQ(SecondsLeft(h.door), kMost);
  }
  EXPECT_EQ(EndOf([&] { UpdateStatus(h.door, 0); }), std::nullopt);
  // 2147483647 / 60 is a little over 35791394, shown as 35791395. With its leading blank it fills
  // the nine cells and leaves no room for "min.".
  EXPECT_EQ(h.TimeField(), " 35791395");
  h.sim.PressAlt(scan::kAltMinus);
  EXPECT_EQ(h.Poll(), std::nullopt);
  EXPECT_EQ(SecondsLeft(h.door), kMost - 60) << "the presses at the top saved up nothing";

  // Only 30 seconds above the bottom, so taking off 60 would wrap to a huge positive time without
  // the stop.
  h.door.TimeLimitSeconds = kLeast + 30;
  h.sim.PressAlt(scan::kAltMinus);
  EXPECT_EQ(h.Poll(), std::nullopt);
  EXPECT_EQ(SecondsLeft(h.door), kLeast);
  EXPECT_EQ(EndOf([&] { UpdateStatus(h.door, 0); }), 0);
  EXPECT_NE(h.sim.TakeSent().find(h.door.messages[19]), Text::npos);
}

// Alt-= re-arms the low-time warning when the minute added lifts the time
// left back to the threshold (setting 13) or above.
TEST(TimeKeys, AltEqualsReArmsTheWarningAboveTheThreshold) {
  struct Case {
    const char* minutes;
    bool reArmed;
  };
  // The threshold is 120 seconds. Two minutes start at 119 and rise to 179, which re-arms the
  // warning; one minute starts at 59 and reaches only 119, which does not.
  const Case cases[] = {{"2", true}, {"1", false}};
  const Text warning = "\a\r\n" + FillDoorTables(testing::AnsiCaller(), kDos).messages[29];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    PollDoor h;
    h.tables.messages[35] = c.minutes;
    // StartInTheMorning would discard the output that holds the first warning, so the steps are
    // written out here.
    h.sim.SetTickCount(kMorningSecond * kSecond);
    EXPECT_EQ(h.Start(), std::nullopt);
    EXPECT_NE(h.sim.TakeSent().find(warning), Text::npos) << "under 2 minutes from the start";
    h.sim.PressAlt(scan::kAltEquals);
    EXPECT_EQ(h.Poll(), std::nullopt);
    EXPECT_EQ(h.door.LowTimeWarned, !c.reArmed);
    h.sim.AdvanceTicks(61 * kSecond);  // below the threshold again, not yet at the end
    UpdateStatus(h.door, 0);
    EXPECT_EQ(h.sim.TakeSent().find(warning) != Text::npos, c.reArmed);
  }
}

TEST(CallEnds, AltHInLocalModeTouchesNoPortAndClearsTheScreen) {
  PollDoor h(testing::LocalCaller());
  h.StartInTheMorning();
  // Gives the clearing something to remove; on a blank screen the row checks below would prove
  // nothing.
  WriteVideo(h.sim.Video(), "the caller's screen", 10, 5, 7);
  h.sim.PressAlt(scan::kAltH);
  EXPECT_EQ(h.Poll(), 0);
  EXPECT_EQ(NoticeAt(h.sim.RowText(25), " Hanging Up..."), " Hanging Up...");
  // The same place as a literal index, so that an error in NoticeAt cannot hide a misplaced
  // notice.
  EXPECT_EQ(h.sim.RowText(25).substr(32, 14), " Hanging Up...");
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(h.sim.RowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(h.sim.CursorRow(), 0);
  EXPECT_EQ(h.sim.CursorColumn(), 0);
  EXPECT_EQ(h.sim.OpenedPort(), 0);
  EXPECT_EQ(h.sim.CloseCount(), 0);
  EXPECT_TRUE(h.sim.DtrLog().empty());
}

TEST(CallEnds, HangUpHoldsDtrLowUnderItsNotice) {
  RecordedDoor h;
  // How many ticks DTR is held low.
  h.tables.settings[1] = 30;
  h.Start();
  const size_t before = h.sim.DtrLog().size();
  h.sim.PressAlt(scan::kAltH);
  EXPECT_EQ(EndOf([&] { PollEvents(h.door); }), 0);
  // Stops the test here if entries are missing, because the lines below index them.
  ASSERT_EQ(h.sim.DtrLog().size(), before + 2);
  EXPECT_FALSE(h.sim.DtrLog()[before].on);
  EXPECT_EQ(h.sim.DtrLog()[before + 1].tick - h.sim.DtrLog()[before].tick, 30);
  // Exactly one pause, the one with DTR low; the return notice that replaces this text comes after
  // it.
  ASSERT_EQ(h.sim.rowsDuringWaits.size(), 1u);
  EXPECT_EQ(NoticeAt(h.sim.rowsDuringWaits[0], " Hanging Up..."), " Hanging Up...");
  EXPECT_EQ(NoticeAt(h.sim.RowText(25), "  Returning to BBS..."), "  Returning to BBS...");
}

TEST(CallEnds, CarrierLossIsWatchedOnlyWithSetting7EqualTo1) {
  struct Case {
    int16_t watch;
    bool ended;
  };
  const Case cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watch);
    RecordedDoor h;
    h.tables.settings[7] = c.watch;
    h.Start();
    const size_t dtrChanges = h.sim.DtrLog().size();
    h.sim.DropCarrier();
    const int64_t lostAt = h.sim.Now();
    EXPECT_EQ(EndOf([&] { PollEvents(h.door); }).has_value(), c.ended);
    if (!c.ended) continue;
    ASSERT_EQ(h.sim.rowsDuringWaits.size(), 1u);
    const Text noCarrier = "No Carrier, Communication Lost.";
    EXPECT_EQ(NoticeAt(h.sim.rowsDuringWaits[0], noCarrier), noCarrier);
    EXPECT_EQ(h.sim.Now() - lostAt, 18) << "the pause of setting 4";
    EXPECT_EQ(NoticeAt(h.sim.RowText(25), "  Returning to BBS..."), "  Returning to BBS...");
    EXPECT_EQ(h.sim.DtrLog().size(), dtrChanges) << "no hang-up: the line is gone";
    EXPECT_EQ(h.sim.CloseCount(), 1);
  }
}

// The poll serves the key first and then ends the call. Were the carrier checked first, the minute
// would never be added.
TEST(CallEnds, AHotKeyInTheSamePollComesBeforeTheCarrierLoss) {
  PollDoor h;
  h.StartInTheMorning();
  const int32_t clockStart = h.door.ClockStart;
  h.sim.DropCarrier();
  h.sim.PressAlt(scan::kAltEquals);
  EXPECT_EQ(h.Poll(), 0);
  EXPECT_EQ(h.door.ClockStart, clockStart + 60);
}

TEST(CallEnds, ReturnResetsColoursUnlessPlainText) {
  struct Case {
    const char* graphics;
    Text reset;
  };
  const Case cases[] = {{"1", "\x1b[0m"}, {"0", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graphics);
    CallerInfo caller = testing::AnsiCaller();
    caller.GraphicsText = c.graphics;
    PollDoor h(caller);
    h.StartInTheMorning();
    h.sim.PressAlt(scan::kAltR);
    EXPECT_EQ(h.Poll(), 0);
    // Compared as a whole: the notice on row 25 is for the sysop's screen alone, and a plain-text
    // caller gets no bytes at all.
    EXPECT_EQ(h.sim.TakeSent(), c.reset);
    EXPECT_FALSE(h.sim.PortOpen());
  }
}

TEST(DosShell, RunsTheShellBetweenItsNoticesAndTakesNoHotKeys) {
  PollDoor h;
  h.StartInTheMorning();
  // The checks inside the action would pass unnoticed if the shell never ran; this flag proves
  // that they did.
  bool checkedInside = false;
  h.sim.SetShellAction([&](SimMachine& sim) {
    EXPECT_TRUE(h.door.InShell);
    // Also empties the sent text, so the check after the poll sees only what follows the shell.
    EXPECT_EQ(sim.TakeSent(), "\r\n" + h.door.messages[26] + "\r\n");
    EXPECT_EQ(sim.CursorRow(), 4) << "the prompt at row setting 11";
    EXPECT_EQ(sim.CursorColumn(), 0);
    bool bannerShown = false;
    for (int row = 1; row <= 24; ++row) bannerShown |= sim.RowText(row).find("Sysop DOS Shell Function:") == 0;
    EXPECT_TRUE(bannerShown);
    sim.PressAlt(scan::kAltH);
    EXPECT_EQ(EndOf([&] { PollEvents(h.door); }), std::nullopt) << "no hot keys inside the shell";
    // The nested poll left Alt-H in the queue; unless it is removed, the door could act on it once
    // the shell is over.
    sim.ReadBiosKey();
    BlankRows(sim.Video(), 24, 25, 7);  // the shell scribbles over the status rows
    checkedInside = true;
  });
  h.sim.PressAlt(scan::kAltJ);
  EXPECT_EQ(h.Poll(), std::nullopt);
  EXPECT_TRUE(checkedInside);
  EXPECT_FALSE(h.door.InShell);
  EXPECT_EQ(h.sim.TakeSent(), "\r\n" + h.door.messages[28] + "\r\n\r\n");
  EXPECT_EQ(h.sim.RowText(24), h.door.messages[24]) << "the status rows are redrawn";
  EXPECT_EQ(h.sim.RowText(25).substr(1, 10), "John Smith");
  EXPECT_EQ(h.door.settings[15], 1);
}

TEST(DosShell, TimeInTheShellCountsAgainstTheCaller) {
  PollDoor h;
  h.StartInTheMorning();
  // One minute more than the default limit of 30, so the same poll that ran the shell ends the
  // call, before the message that normally follows the shell.
  h.sim.SetShellAction([](SimMachine& sim) { sim.AdvanceTicks(31 * 60 * kSecond); });
  h.sim.PressAlt(scan::kAltJ);
  EXPECT_EQ(h.Poll(), 0);
  const Text sent = h.sim.TakeSent();
  EXPECT_NE(sent.find(h.door.messages[19]), Text::npos);
  EXPECT_EQ(sent.find(h.door.messages[28]), Text::npos);
}

// What a caller sends reaches the key input as ordinary keys, never the
// sysop's powers: no hang-up, return, shell, chat or time change.
TEST(CallerKeys, LookAlikeHotKeysAreOrdinaryKeys) {
  // Two imitations: Esc plus a character, as many terminals send Alt, and a zero byte plus a scan
  // code, as the BIOS reports extended keys. Each is two bytes long, which the reads below rely
  // on. "\x1b" "c" is split because c would be read as another hex digit.
  const Text attempts[] = {
      "\x1bh", "\x1bx", "\x1bj", "\x1b" "c", "\x1b-", "\x1b=", "\x1bH", "\x1bR",
      Text{'\0', '\x13'}, Text{'\0', '\x2d'}, Text{'\0', '\x23'}, Text{'\0', '\x24'},
      Text{'\0', '\x2e'}, Text{'\0', '\x82'}, Text{'\0', '\x83'},
  };
  for (const Text& bytes : attempts) {
    SCOPED_TRACE(::testing::PrintToString(bytes));
    PollDoor h;
    h.StartInTheMorning();
    const int32_t clockStart = h.door.ClockStart;
    const size_t dtrChanges = h.sim.DtrLog().size();
    h.sim.CallerSends(bytes);
    // The reads sit inside EndOf as well, so a call ended while waiting for either byte is caught
    // too, not just one ended by the final poll.
    std::optional<int> end = EndOf([&] {
      EXPECT_EQ(WaitKey(h.door), bytes.substr(0, 1));
      EXPECT_EQ(WaitKey(h.door), bytes.substr(1, 1));
      PollEvents(h.door);
    });
    EXPECT_EQ(end, std::nullopt);
    EXPECT_EQ(h.sim.TakeSent(), "");
    EXPECT_EQ(h.sim.DtrLog().size(), dtrChanges);
    EXPECT_EQ(h.sim.ShellRuns(), 0);
    EXPECT_EQ(h.door.ClockStart, clockStart);
    EXPECT_EQ(h.door.settings[16], 0);
    EXPECT_TRUE(h.sim.PortOpen());
  }
}

}  // namespace
}  // namespace vorn
