// The caller's Enter as terminals and telnet clients send it: CR, CR LF or
// CR NUL, with the LF or NUL in the same read or a later one within a tick.
// Each is one Enter wherever the door takes keys: the key stream itself, a
// whole call through the title, the menu, the form and the list (same bytes
// sent, same entry stored), and the pause of a screen file. An LF that comes
// later than that is a key of its own.
#include <gtest/gtest.h>

#include <vector>

#include "app/PlayerList.h"
#include "app/SignUpDoor.h"
#include "door/core/OutputPath.h"
#include "door/terminal/KeyInput.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;
using testing::FileBytes;
using testing::TempDoorDirectory;

const Text kNul(1, '\0');

// Every key GetKey gives while the caller's bytes come in these reads.
std::vector<Key> KeysFromReads(const std::vector<Text>& reads) {
  DoorHarness h;
  EXPECT_EQ(h.Start(), std::nullopt);
  std::vector<Key> keys;
  for (const Text& read : reads) {
    h.sim.CallerSends(read);
    for (Key key = GetKey(h.door); !key.empty(); key = GetKey(h.door)) keys.push_back(key);
  }
  EXPECT_EQ(h.sim.CallerBytesWaiting(), 0u);
  return keys;
}

struct ReadsCase {
  const char* name;
  std::vector<Text> reads;
  std::vector<Key> keys;
};

const ReadsCase kReadsCases[] = {
    {"CR", {"\r"}, {"\r"}},
    {"CR LF", {"\r\n"}, {"\r"}},
    {"CR NUL", {"\r" + kNul}, {"\r"}},
    {"LF in a later read", {"\r", "\n"}, {"\r"}},
    {"NUL in a later read", {"a\r", kNul + "b"}, {"a", "\r", "b"}},
    {"CR CR LF is two Enters", {"\r\r\n"}, {"\r", "\r"}},
    {"only the first LF after CR goes", {"\r\n\n"}, {"\r", "\n"}},
    {"an LF of its own is a key", {"a\n", "\n\r"}, {"a", "\n", "\n", "\r"}},
    {"a letter after CR stays", {"\r", "x\r", "\n"}, {"\r", "x", "\r"}},
    {"LF then NUL after CR: the NUL stays", {"\r\n" + kNul}, {"\r", kNul}},
};

TEST(CallerEnter, OneKeyForEachWayOfSendingEnter) {
  for (const ReadsCase& c : kReadsCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeysFromReads(c.reads), c.keys);
  }
}

// A CR, then its LF or NUL some ticks later (the CR read at once, the
// other when it comes).
TEST(CallerEnter, OnlyATailWithinATickOfTheCrIsTheSameEnter) {
  const struct {
    const char* name;
    Text tail;
    int64_t ticksLater;
    Key key;  // what the tail gives
  } cases[] = {
      {"LF in the same tick", "\n", 0, ""},       {"LF in the next tick", "\n", 1, ""},
      {"LF two ticks later", "\n", 2, "\n"},     {"LF a second later", "\n", 18, "\n"},
      {"NUL in the next tick", kNul, 1, ""},     {"NUL a second later", kNul, 18, kNul},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorHarness h;
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.CallerSends("\r");
    EXPECT_EQ(GetKey(h.door), "\r");
    h.sim.AdvanceTicks(c.ticksLater);
    h.sim.CallerSends(c.tail);
    EXPECT_EQ(GetKey(h.door), c.key);
    EXPECT_EQ(h.sim.CallerBytesWaiting(), 0u);
  }
}

// CR LF in one read stays one Enter however long the door takes to come back.
TEST(CallerEnter, ATailThatCameWithTheCrGoesWithItLater) {
  DoorHarness h;
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.CallerSends("\r\n");
  EXPECT_EQ(GetKey(h.door), "\r");
  h.sim.AdvanceTicks(18);
  EXPECT_EQ(GetKey(h.door), "");
  EXPECT_EQ(h.sim.CallerBytesWaiting(), 0u);
}

TEST(CallerEnter, TheLineFeedAfterCrIsNeverWaitingInput) {
  DoorHarness h;
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.CallerSends("\r");
  EXPECT_EQ(GetKey(h.door), "\r");
  h.sim.CallerSends("\n");
  EXPECT_EQ(InputWaiting(h.door), 0) << "a display or pause must not take it for a key";
  EXPECT_EQ(h.sim.CallerBytesWaiting(), 0u);
  h.sim.CallerSends("\r");
  EXPECT_EQ(GetKey(h.door), "\r");
  h.sim.CallerSends("q");
  EXPECT_NE(InputWaiting(h.door), 0) << "the character read to look past the CR still waits";
  EXPECT_EQ(GetKey(h.door), "q");
}

TEST(CallerEnter, OnlyTheCallersCrSwallowsTheCallersLineFeed) {
  DoorHarness h;
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.PressKey('\r');
  EXPECT_EQ(GetKey(h.door), "\r");
  h.sim.CallerSends("\n");
  EXPECT_EQ(GetKey(h.door), "\n") << "the sysop's Enter is not the caller's";
}

TEST(CallerEnter, AFlushedCrStillSwallowsItsLateLineFeed) {
  DoorHarness h;
  ASSERT_EQ(h.Start(), std::nullopt);
  h.sim.CallerSends("ab\r");
  FlushInput(h.door);
  h.sim.CallerSends("\nq");
  EXPECT_EQ(GetKey(h.door), "q");
  EXPECT_EQ(h.sim.SerialInputFlushes(), 1) << "the line is still purged";
}

// How one Enter goes out: `head` ends the keys typed, `tail` follows it
// with the next keys, or alone at the next wait.
struct EnterWay {
  const char* name;
  Text head;
  Text tail;
  bool tailAlone;
};

const EnterWay kEnterWays[] = {
    {"CR", "\r", "", false},
    {"CR LF", "\r\n", "", false},
    {"CR NUL", "\r" + kNul, "", false},
    {"CR, LF with the next keys", "\r", "\n", false},
    {"CR, NUL with the next keys", "\r", kNul, false},
    {"CR, LF alone at the next wait", "\r", "\n", true},
    {"CR, NUL alone at the next wait", "\r", kNul, true},
};

// One idle pass of the door per wait; each types `keys` then an Enter.
void TypeAtEachWait(SimMachine& sim, const EnterWay& way, const std::vector<Text>& keysPerWait) {
  for (size_t i = 0; i < keysPerWait.size(); ++i) {
    Text typed = keysPerWait[i] + way.head;
    if (i > 0 && !way.tailAlone) typed = way.tail + typed;
    if (i > 0 && way.tailAlone && !way.tail.empty()) {
      sim.OnIdle([tail = way.tail](SimMachine& s) { s.CallerSends(tail); });
    }
    sim.OnIdle([typed](SimMachine& s) { s.CallerSends(typed); });
  }
}

struct CallRecord {
  std::optional<int> status;
  Text sent;
  Text players;
  size_t stepsLeft;
};

// The title, REGISTER, three fields, VIEW PLAYER LIST, the list's key, QUIT.
CallRecord RegisterListAndQuit(const EnterWay& way) {
  TempDoorDirectory dir;
  dir.CopyScreenFiles();
  dir.Write("DOOR.SYS", "COM1:\r\n38400\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nJOHN SMITH\r\n"
                        "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n30\r\nGR\r\n");
  SimMachine sim;
  TypeAtEachWait(sim, way, {"", "", "Ann", "Annie", "York", "2", "", "8"});
  CallRecord record;
  record.status = RunSignUpDoor(sim, "DOOR.SYS");
  record.sent = sim.Sent();
  record.players = FileBytes("PLAYERS.LST");
  record.stepsLeft = sim.PendingIdleActions();
  return record;
}

TEST(CallerEnter, EveryWayOfEnterMakesTheSameCallAndTheSameEntry) {
  const CallRecord byCr = RegisterListAndQuit(kEnterWays[0]);
  EXPECT_EQ(byCr.players, "Ann\r\nAnnie\r\nYork\r\n");
  EXPECT_NE(byCr.sent.find("Annie"), Text::npos);
  for (const EnterWay& way : kEnterWays) {
    SCOPED_TRACE(way.name);
    const CallRecord call = RegisterListAndQuit(way);
    EXPECT_EQ(call.status, 0);
    EXPECT_EQ(call.stepsLeft, 0u) << "every wait took its Enter";
    EXPECT_EQ(call.players, "Ann\r\nAnnie\r\nYork\r\n");
    EXPECT_TRUE(call.sent == byCr.sent) << "the caller saw a different call";
  }
}

// P pauses the information screen; an Enter ends the pause and is dropped
// with everything typed, so the screen still waits for a key of its own.
TEST(CallerEnter, AnEnterThatEndsAPauseIsNotTheNextKey) {
  for (const EnterWay& way : kEnterWays) {
    SCOPED_TRACE(way.name);
    TempDoorDirectory dir;
    dir.Write("INFO1.ans", Text(60, 'i'));
    DoorHarness h;
    ASSERT_EQ(h.Start(), std::nullopt);
    h.sim.CallerSends("P");
    h.sim.OnIdle([head = way.head](SimMachine& s) { s.CallerSends(head); });  // in the pause
    h.sim.OnIdle([tail = way.tail](SimMachine& s) { s.CallerSends(tail); });  // at the screen's key wait
    h.sim.OnIdle([](SimMachine& s) { s.CallerSends("x"); });
    EXPECT_EQ(EndOf([&] { ShowInfo(h.door); }), std::nullopt);
    EXPECT_EQ(h.sim.PendingIdleActions(), 0u) << "the screen went before its own key";
    EXPECT_EQ(h.sim.CallerBytesWaiting(), 0u);
    EXPECT_NE(h.sim.Sent().find(Text(60, 'i')), Text::npos);
  }
}

}  // namespace
}  // namespace vorn
