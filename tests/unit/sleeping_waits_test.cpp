// The door's waits sleep until input or the next moment something is due.
// These scenarios run each kind of wait (a key wait, the title, an idle
// chat) with nobody typing and check that every moment the clock and the
// inactivity watch act at comes at its exact tick, over midnight too, and
// that the waits sleep from moment to moment instead of waking every tick.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/SignUpDoor.h"
#include "door/supervision/PollEvents.h"
#include "door/terminal/KeyInput.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/DropFileFixtures.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

constexpr int64_t kSecond = 18;        // ticks in a clock second
constexpr int32_t kMorning = 32760;    // the simulated machine's first clock second
constexpr int32_t kLate = 87391 - 50;  // fifty clock seconds before the day's last
constexpr int64_t kTomorrow = kTicksPerDay;

enum class Place { kKeyWait, kTitle, kChat };
enum class Moment { kInactivityWarning, kInactivityEnd, kLowTimeWarning, kTimeLimit, kMinuteField };

struct Case {
  const char* name;
  Place place;
  int32_t startSecond;  // the call clock starts here, and so does a key wait
  const char* minutes;  // granted; the title's drop file grants 41
  Moment moment;
  const char* field;   // kMinuteField: the time field from the expected tick on
  int64_t expectedTick;
};

// The clock starts one second early (ClockStart = start - 1); the minutes
// field shows left / 60 + 1; the warning comes below 120 seconds left, the
// end at none; a key wait warns past 90 idle seconds and ends past 120. A
// clock second past the day's last (87391) is tomorrow's second (n - 87391).
const Case kCases[] = {
    {"key wait: inactivity warning", Place::kKeyWait, kMorning, "30", Moment::kInactivityWarning, "",
     (kMorning + 91) * kSecond},
    {"key wait: inactivity end", Place::kKeyWait, kMorning, "30", Moment::kInactivityEnd, "",
     (kMorning + 121) * kSecond},
    {"key wait: minute field", Place::kKeyWait, kMorning, "30", Moment::kMinuteField, " 29 min.",
     (kMorning + 60) * kSecond},
    {"key wait: low-time warning", Place::kKeyWait, kMorning, "3", Moment::kLowTimeWarning, "",
     (kMorning - 1 + 180 - 119) * kSecond},
    {"key wait: time limit", Place::kKeyWait, kMorning, "1", Moment::kTimeLimit, "", (kMorning - 1 + 60) * kSecond},
    {"key wait over midnight: inactivity warning", Place::kKeyWait, kLate, "30", Moment::kInactivityWarning, "",
     kTomorrow + (kLate + 91 - 87391) * kSecond},
    {"key wait over midnight: inactivity end", Place::kKeyWait, kLate, "30", Moment::kInactivityEnd, "",
     kTomorrow + (kLate + 121 - 87391) * kSecond},
    {"key wait: inactivity warning in the day's last clock second, two ticks long", Place::kKeyWait, 87391 - 91,
     "30", Moment::kInactivityWarning, "", 87391 * kSecond},
    {"key wait over midnight: minute field", Place::kKeyWait, kLate, "30", Moment::kMinuteField, " 29 min.",
     kTomorrow + (kLate + 60 - 87391) * kSecond},
    {"key wait over midnight: time limit", Place::kKeyWait, kLate, "1", Moment::kTimeLimit, "",
     kTomorrow + (kLate - 1 + 60 - 87391) * kSecond},
    {"title: minute field", Place::kTitle, kMorning, "41", Moment::kMinuteField, " 40 min.", (kMorning + 60) * kSecond},
    {"title: low-time warning", Place::kTitle, kMorning, "41", Moment::kLowTimeWarning, "",
     (kMorning - 1 + 2460 - 119) * kSecond},
    {"title: time limit", Place::kTitle, kMorning, "41", Moment::kTimeLimit, "", (kMorning - 1 + 2460) * kSecond},
    {"title over midnight: minute field", Place::kTitle, kLate, "41", Moment::kMinuteField, " 40 min.",
     kTomorrow + (kLate + 60 - 87391) * kSecond},
    {"title over midnight: time limit", Place::kTitle, kLate, "41", Moment::kTimeLimit, "",
     kTomorrow + (kLate - 1 + 2460 - 87391) * kSecond},
    {"chat: minute field", Place::kChat, kMorning, "3", Moment::kMinuteField, " 2 min.", (kMorning + 60) * kSecond},
    {"chat: low-time warning", Place::kChat, kMorning, "3", Moment::kLowTimeWarning, "",
     (kMorning - 1 + 180 - 119) * kSecond},
    {"chat: time limit", Place::kChat, kMorning, "3", Moment::kTimeLimit, "", (kMorning - 1 + 180) * kSecond},
    {"chat over midnight: time limit", Place::kChat, kLate, "3", Moment::kTimeLimit, "",
     kTomorrow + (kLate - 1 + 180 - 87391) * kSecond},
};

// A door that waits where the case says, with nobody typing, until the call ends.
struct WaitingDoor : DoorHarness {
  explicit WaitingDoor(const Case& c) {
    tables.messages[35] = c.minutes;
    sim.SetTickCount(static_cast<int32_t>(c.startSecond * kSecond));
    sim.WatchRow(25);
  }

  std::optional<int> RunUntilTheCallEnds(Place place) {
    if (place == Place::kTitle) {
      testing::TempDoorDirectory directory;  // no screen files: the title shows the not-found notice
      directory.Write("DORINFO1.DEF", testing::Fixture("DORINFO1.DEF"));
      return RunSignUpDoor(sim, "DORINFO1.DEF");
    }
    if (Start()) return std::nullopt;
    if (place == Place::kChat) sim.PressAlt(scan::kAltC);
    return EndOf([this, place] { place == Place::kChat ? PollEvents(door) : static_cast<void>(WaitKey(door)); });
  }

  int64_t TickOf(const Case& c) {
    switch (c.moment) {
      case Moment::kInactivityWarning: return sim.TickOfSent(tables.messages[7]);
      case Moment::kInactivityEnd: return sim.TickOfSent(tables.messages[8]);
      case Moment::kLowTimeWarning: return sim.TickOfSent(tables.messages[29]);
      case Moment::kTimeLimit: return sim.TickOfSent(tables.messages[19]);
      case Moment::kMinuteField:
        for (const SimMachine::RowChange& change : sim.RowChanges()) {
          if (change.text.substr(71, std::string(c.field).size()) == c.field) return change.tick;
        }
        return -1;
    }
    return -1;
  }
};

// With nobody watching the console too, and on a machine whose sleeps end
// late by Linux's timer slack (a minute's sleep would end a tick late),
// every moment the caller sees comes at its tick.
TEST(SleepingWaits, EveryMomentComesAtItsTick) {
  const std::optional<uint64_t> slackSeeds[] = {std::nullopt, 1, 2, 3};
  for (const std::optional<uint64_t> slackSeed : slackSeeds) {
    for (const bool watched : {true, false}) {
      for (const Case& c : kCases) {
        if (!watched && c.moment == Moment::kMinuteField) continue;
        SCOPED_TRACE(std::string(c.name) + (watched ? "" : ", nobody watching") +
                     (slackSeed ? ", timer slack seed " + std::to_string(*slackSeed) : ""));
        WaitingDoor h(c);
        h.sim.SetWatched(watched);
        if (slackSeed) h.sim.SetTimerSlack(*slackSeed);
        EXPECT_EQ(h.RunUntilTheCallEnds(c.place), 0);
        EXPECT_EQ(h.TickOf(c), c.expectedTick);
      }
    }
  }
}

// Two minutes at the form's key wait cover 2178 ticks; the wait sleeps from
// moment to moment: two minute changes, the warning and the end.
TEST(SleepingWaits, AKeyWaitSleepsFromMomentToMoment) {
  WaitingDoor h({"", Place::kKeyWait, kMorning, "30", Moment::kInactivityEnd, "", 0});
  EXPECT_EQ(h.RunUntilTheCallEnds(Place::kKeyWait), 0);
  EXPECT_LE(h.sim.IdleCalls(), 4);
  EXPECT_EQ(h.sim.TickOfSent(h.tables.messages[8]), (kMorning + 121) * kSecond);
}

// 41 minutes at the title cover 44,280 ticks; it sleeps a minute at a time,
// and once more for the credit screen's pause.
TEST(SleepingWaits, TheTitleSleepsAMinuteAtATime) {
  WaitingDoor h({"", Place::kTitle, kMorning, "41", Moment::kTimeLimit, "", 0});
  EXPECT_EQ(h.RunUntilTheCallEnds(Place::kTitle), 0);
  EXPECT_LE(h.sim.IdleCalls(), 41 + 1);
}

// Nobody watches the title for ten minutes: the door sleeps through them
// without redrawing a minutes field nobody sees, and brings it up to date at
// the tick a watcher appears, minute by minute while it watches. Once it has
// gone the next the field changes is at the low-time warning.
TEST(SleepingWaits, NobodyWatchingTheTitleSleepsUntilACallerCouldSeeSomething) {
  WaitingDoor h({"", Place::kTitle, kMorning, "41", Moment::kTimeLimit, "", 0});
  h.sim.SetWatched(false);
  const int64_t seen = (kMorning + 600) * kSecond + 7;
  h.sim.SetWatchedAt(seen, true);
  h.sim.SetWatchedAt(seen + 120 * kSecond, false);
  EXPECT_EQ(h.RunUntilTheCallEnds(Place::kTitle), 0);
  std::vector<std::pair<std::string, int64_t>> fields;
  for (const SimMachine::RowChange& change : h.sim.RowChanges()) fields.emplace_back(change.text.substr(71, 8), change.tick);
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {" 41 min.", kMorning * kSecond},
      {" 31 min.", seen},
      {" 30 min.", (kMorning + 660) * kSecond},
      {" 29 min.", (kMorning + 720) * kSecond},
      {" 2 min. ", (kMorning - 1 + 2460 - 119) * kSecond},  // the low-time warning
  };
  ASSERT_GE(fields.size(), expected.size());
  fields.resize(expected.size());  // then the call's end
  EXPECT_EQ(fields, expected);
  // The credit screen's pause, the ten minutes, the two watched, the watcher
  // leaving, the warning and the time limit.
  EXPECT_LE(h.sim.IdleCalls(), 1 + 1 + 2 + 1 + 1 + 1);
}

}  // namespace
}  // namespace vorn
