// The merged key stream and the key waits on the simulated machine: which
// side's key comes first, what InputWaiting leaves in place, and the
// inactivity watch's warning and end at their exact ticks, over midnight too.
#include <gtest/gtest.h>

#include "app/LocalPause.h"
#include "door/terminal/KeyInput.h"
#include "platform/TextServices.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

constexpr int32_t kSecond = 18;                   // ticks in a clock second
constexpr int32_t kMorningTick = 32760 * kSecond;  // on a clock-second boundary

// The tick at which DTR first went low, if it did.
std::optional<int64_t> FirstDtrDrop(const SimMachine& sim) {
  for (const SimMachine::DtrChange& change : sim.DtrLog()) {
    if (!change.on) return change.tick;
  }
  return std::nullopt;
}

// Construction does not start the door, so a test can change h.tables.settings first and then call
// StartAt. The tests that vary settings 3 and 20 depend on that order.
struct StartedDoor : DoorHarness {
  explicit StartedDoor(const CallerInfo& caller = testing::AnsiCaller()) : DoorHarness(caller) {}
  void StartAt(int32_t tick) {
    // The clock is set before Start so that the door comes up at the given tick. The bytes sent
    // during the start are then discarded, which lets later checks compare the sent text exactly.
    sim.SetTickCount(tick);
    EXPECT_EQ(Start(), std::nullopt);
    sim.TakeSent();
  }
};

TEST(GetKey, LocalKeyBeatsTheCallersAndNeverWaits) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  h.sim.CallerSends("c");
  h.sim.PressKey('L');
  h.sim.PressExtended(scan::kUp);
  // The caller's byte was queued first, yet both local keys come out ahead of it. The extended key
  // is one key of two bytes, a NUL and the scan code.
  EXPECT_EQ(GetKey(h.door), "L");
  EXPECT_EQ(GetKey(h.door), (Key{'\0', static_cast<char>(scan::kUp)}));
  EXPECT_EQ(GetKey(h.door), "c");
  const int64_t before = h.sim.Now();
  EXPECT_EQ(GetKey(h.door), "");
  EXPECT_EQ(h.sim.Now(), before);
  EXPECT_EQ(h.sim.IdleCalls(), 0);
}

TEST(GetKey, ReceivesAnyByteValueFromTheCaller) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  h.sim.CallerSends(Text{'\0', '\xff', '\x1b'});
  EXPECT_EQ(GetKey(h.door), Text(1, '\0'));
  EXPECT_EQ(GetKey(h.door), "\xff");
  h.sim.AdvanceTicks(1);  // past the line's wait for what may follow an ESC
  EXPECT_EQ(GetKey(h.door), "\x1b");
}

TEST(GetKey, LocalModeReadsNoLine) {
  StartedDoor h(testing::LocalCaller());
  h.StartAt(kMorningTick);
  h.sim.CallerSends("x");
  EXPECT_EQ(GetKey(h.door), "");
  EXPECT_EQ(InputWaiting(h.door), 0);
}

TEST(InputWaiting, ReportsEitherSideAndConsumesNothing) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  EXPECT_EQ(InputWaiting(h.door), 0);
  h.sim.CallerSends("ab");
  EXPECT_NE(InputWaiting(h.door), 0);
  h.sim.PressKey('k');
  EXPECT_EQ(InputWaiting(h.door), 1);
  EXPECT_EQ(h.sim.CallerBytesWaiting(), 2u);
  EXPECT_EQ(h.sim.LocalKeysWaiting(), 1u);
}

// One wait, ended by a key at `keyTick` ticks after its start or by the
// inactivity limit, whichever comes first.
struct WaitCase {
  const char* name;
  int32_t startTick;
  int16_t limit;
  int32_t keyTick;
  bool warned;
  bool ended;
};

// The day's last clock second (87391) lasts 2 ticks before midnight and 18
// after it, so a wait from second 87331 across midnight runs 2 ticks longer.
constexpr int32_t kBeforeMidnightTick = 87331 * kSecond;
constexpr int32_t kMidnightSlack = 2;

// Limits are counted in whole clock seconds and must be exceeded. With limit 120 the warning comes
// once 90 is passed, at 91 * 18 = 1638 ticks, and the end at 121 * 18 = 2178; the row before each
// stops one tick short. Limit 20 lies below the 30 seconds of notice, so the warning is due at
// once.
const WaitCase kWaitCases[] = {
    {"quiet up to 91 s", kMorningTick, 120, 91 * kSecond - 1, false, false},
    {"warned at 91 s", kMorningTick, 120, 91 * kSecond, true, false},
    {"still on just before 121 s", kMorningTick, 120, 121 * kSecond - 1, true, false},
    {"ended at 121 s", kMorningTick, 120, 121 * kSecond, true, true},
    {"midnight: quiet up to 91 s", kBeforeMidnightTick, 120, 91 * kSecond + kMidnightSlack - 1, false, false},
    {"midnight: warned at 91 s", kBeforeMidnightTick, 120, 91 * kSecond + kMidnightSlack, true, false},
    {"midnight: still on before 121 s", kBeforeMidnightTick, 120, 121 * kSecond + kMidnightSlack - 1, true, false},
    {"midnight: ended at 121 s", kBeforeMidnightTick, 120, 121 * kSecond + kMidnightSlack, true, true},
    {"limit 20: warned on the first idle pass", kMorningTick, 20, 1, true, false},
    {"limit 20: still on before 21 s", kMorningTick, 20, 21 * kSecond - 1, true, false},
    {"limit 20: ended at 21 s", kMorningTick, 20, 21 * kSecond, true, true},
};

TEST(WaitForInput, WarnsAndEndsAtTheStrictLimits) {
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.name);
    StartedDoor h;
    h.tables.settings[3] = c.limit;
    h.StartAt(c.startTick);
    const int64_t start = h.sim.Now();
    // In the rows that warn or end, the key is due at the very tick of the limit, so they also pin
    // that the limit wins such a tie.
    h.sim.PressKeyAt(start + c.keyTick, 'k');
    // EndOf yields a value when the door ended inside the call and none when WaitForInput returned
    // normally.
    const auto end = EndOf([&] { WaitForInput(h.door); });
    const Text warning = "\a" + h.door.messages[7] + "\r\n";
    const Text notice = h.door.messages[8] + "\r\n";
    const Text sent = h.sim.TakeSent();
    EXPECT_EQ(end.has_value(), c.ended);
    EXPECT_EQ(sent.find(warning) != Text::npos, c.warned) << sent;
    EXPECT_EQ(sent.find(notice) != Text::npos, c.ended) << sent;
    if (c.ended) {
      EXPECT_EQ(sent, warning + notice + "\x1b[0m") << "one bell, one warning, the notice, the colours reset";
      // The 54 ticks are three clock seconds. This sum and the one below hold over midnight only
      // while Now keeps counting up instead of starting again at 0.
      EXPECT_EQ(FirstDtrDrop(h.sim), start + c.keyTick + 54) << "the notice's 54 ticks, then the hang-up";
    } else {
      EXPECT_EQ(h.sim.Now(), start + c.keyTick) << "returned as the key came";
      EXPECT_EQ(h.sim.LocalKeysWaiting(), 1u) << "the key is left for the reader";
    }
  }
}

TEST(WaitForInput, EachWaitMeasuresAndWarnsAfresh) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  const Text warning = "\a" + h.door.messages[7];

  h.sim.PressKeyAt(h.sim.Now() + 100 * kSecond, 'a');
  WaitForInput(h.door);
  EXPECT_EQ(GetKey(h.door), "a");
  // Taking the sent text also empties it, which the comparison with an empty text after the next
  // wait relies on.
  EXPECT_NE(h.sim.TakeSent().find(warning), Text::npos);

  // Second 90 is the last quiet one. Had the 100 seconds of the first wait been carried over, the
  // total of 190 would have passed the limit of 120 and ended the door.
  h.sim.PressKeyAt(h.sim.Now() + 90 * kSecond, 'b');
  WaitForInput(h.door);
  EXPECT_EQ(GetKey(h.door), "b");
  EXPECT_EQ(h.sim.TakeSent(), "") << "a new wait starts from 0 with no warning given";

  h.sim.PressKeyAt(h.sim.Now() + 91 * kSecond, 'c');
  WaitForInput(h.door);
  EXPECT_NE(h.sim.TakeSent().find(warning), Text::npos) << "and may warn again";
}

TEST(WaitForInput, InLocalModeTheBellIsNotSentAnywhere) {
  StartedDoor h(testing::LocalCaller());
  h.StartAt(kMorningTick);
  EXPECT_EQ(EndOf([&] { WaitForInput(h.door); }), 0);
  EXPECT_EQ(h.sim.Sent(), "");
  EXPECT_NE(h.sim.RowText(25).find(h.door.messages[14]), Text::npos) << "hung up: " << h.sim.RowText(25);
}

TEST(WaitForInput, GivesUpTheTimeSliceOnlyWhenSettingTwentyIsOne) {
  // The value 2 shows that the test is for exactly 1, not for any nonzero setting. Without idle
  // calls the wait must still see the key 90 ticks later.
  for (const int16_t release : {int16_t{1}, int16_t{0}, int16_t{2}}) {
    SCOPED_TRACE(release);
    StartedDoor h;
    h.tables.settings[20] = release;
    h.StartAt(kMorningTick);
    h.sim.PressKeyAt(h.sim.Now() + 5 * kSecond, 'k');
    WaitForInput(h.door);
    EXPECT_EQ(GetKey(h.door), "k");
    if (release == 1) {
      EXPECT_GT(h.sim.IdleCalls(), 0);
    } else {
      EXPECT_EQ(h.sim.IdleCalls(), 0);
    }
  }
}

TEST(WaitForInput, EndsOnCarrierLossFromInsideTheWait) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  h.sim.DropCarrierAt(h.sim.Now() + 50);
  EXPECT_EQ(EndOf([&] { WaitForInput(h.door); }), 0);
  EXPECT_LT(h.sim.Now(), kMorningTick + 30 * kSecond);
  // Message 8 is the inactivity notice; its absence tells this end from one caused by the time
  // limit.
  EXPECT_EQ(h.sim.Sent().find(h.door.messages[8]), Text::npos);
}

TEST(WaitKey, WaitsForANonEmptyKeyFromEitherSide) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  h.sim.CallerSendsAt(h.sim.Now() + 40, "x");
  EXPECT_EQ(WaitKey(h.door), "x");
  // The key is pressed from the idle hook, so it arrives while WaitKey is already waiting and not
  // before.
  h.sim.OnIdle([](SimMachine& sim) { sim.PressExtended(scan::kF1); });
  EXPECT_EQ(WaitKey(h.door), (Key{'\0', static_cast<char>(scan::kF1)}));
}

TEST(AsciiUpperCased, OnlyAsciiLettersChange) {
  EXPECT_EQ(AsciiUpperCased("az{@Z"), "AZ{@Z");
  EXPECT_EQ(AsciiUpperCased("\x82\xe1"), "\x82\xe1");
  // The change works on each byte, so the scan code of an extended key is altered too: 0x70
  // becomes 0x50. Code that tells extended keys apart has to do so before upper-casing.
  EXPECT_EQ(AsciiUpperCased(Key{'\0', 'p'}), (Key{'\0', 'P'}));
  EXPECT_EQ(AsciiUpperCased(""), "");
}

// A caller's lone ESC is held for the rest of a key, which only a wait on
// the caller's input waits for: a pause that takes no caller keys sleeps
// through to its end in one idle, and the ESC is read afterwards.
TEST(WaitForInput, APauseForLocalKeysSleepsThroughAHeldEscape) {
  StartedDoor h;
  h.StartAt(kMorningTick);
  h.sim.CallerSends("a\x1b");
  const int64_t before = h.sim.Now();
  PauseUnlessLocalKey(h.door, 2 * kSecond);
  EXPECT_EQ(h.sim.Now(), before + 2 * kSecond);
  EXPECT_EQ(h.sim.IdleCalls(), 1);
  EXPECT_EQ(GetKey(h.door), "a");
  EXPECT_EQ(GetKey(h.door), "\x1b");
}

}  // namespace
}  // namespace vorn
