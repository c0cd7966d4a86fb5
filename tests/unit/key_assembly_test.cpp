// The caller's keys put back together, as tables: a key's bytes in separate
// reads reach the door in one piece, whatever the cuts, and a tail that no
// byte completes goes to the door once its wait is over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/KeyAssembly.h"

namespace vorn {
namespace {

constexpr int64_t kReadsApart = 500;  // half a millisecond between the reads

// What reaches the door after each read, the reads kReadsApart apart.
std::vector<Text> ReadyAfterEachRead(const std::vector<Text>& reads) {
  KeyAssembly keys;
  std::vector<Text> ready;
  int64_t now = 0;
  for (const Text& read : reads) {
    ready.emplace_back();
    keys.ReleaseDue(now, ready.back());
    keys.Take(read, now, ready.back());
    now += kReadsApart;
  }
  return ready;
}

struct SplitCase {
  std::vector<Text> reads;
  std::vector<Text> ready;  // after each read
};

TEST(KeyAssembly, AKeyInPiecesReachesTheDoorWhole) {
  const SplitCase cases[] = {
      {{"ab\x1b", "[D"}, {"ab", "\x1b[D"}},
      {{"ab\x1b[", "D"}, {"ab", "\x1b[D"}},
      {{"\x1b", "[", "D"}, {"", "", "\x1b[D"}},
      {{"\x1b[3", "~c"}, {"", "\x1b[3~c"}},
      {{"\x1b", "[1;5", "D"}, {"", "", "\x1b[1;5D"}},
      {{"\x1b", "O", "D"}, {"", "", "\x1bOD"}},
      {{"\x1b[", "[", "A"}, {"", "", "\x1b[[A"}},
      {{"\x1b[A\x1b", "[B"}, {"\x1b[A", "\x1b[B"}},
      {{"\x1b[A", "x"}, {"\x1b[A", "x"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reads));
    EXPECT_EQ(ReadyAfterEachRead(c.reads), c.ready);
  }
}

TEST(KeyAssembly, WhatCannotGoOnAsAKeyPassesAtOnce) {
  const SplitCase cases[] = {
      {{"\x1b", "x"}, {"", "\x1bx"}},          // ESC and a letter: the letter ends the wait
      {{"\x1b", "\x1b"}, {"", "\x1b"}},        // the second ESC lets the first go and waits itself
      {{"\x1b[", "\r"}, {"", "\x1b[\r"}},      // a control code ends a sequence
      {{"\x1bO", "\x1bOA"}, {"", "\x1bO\x1bOA"}},
      {{"\x1b[12345678901234567"}, {"\x1b[12345678901234567"}},  // longer than any key the door reads
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reads));
    EXPECT_EQ(ReadyAfterEachRead(c.reads), c.ready);
  }
}

// A tail waits kLoneEscapeMicros from its last byte, no longer.
TEST(KeyAssembly, ATailGoesToTheDoorOnceNothingFollowsInItsWait) {
  for (const Text tail : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO"}) {
    SCOPED_TRACE(::testing::PrintToString(tail));
    KeyAssembly keys;
    Text ready;
    keys.Take(tail.substr(0, tail.size() - 1), 0, ready);
    keys.Take(tail.substr(tail.size() - 1), 40'000, ready);
    EXPECT_EQ(keys.Deadline(), 40'000 + kLoneEscapeMicros);
    keys.ReleaseDue(40'000 + kLoneEscapeMicros - 1, ready);
    EXPECT_EQ(ready, "");
    keys.ReleaseDue(40'000 + kLoneEscapeMicros, ready);
    EXPECT_EQ(ready, tail);
    EXPECT_EQ(keys.Deadline(), std::nullopt);
  }
}

TEST(KeyAssembly, ClearDropsWhatIsHeld) {
  KeyAssembly keys;
  Text ready;
  keys.Take("\x1b[", 0, ready);
  EXPECT_EQ(keys.Held(), 2u);
  keys.Clear();
  keys.Take("D", 1, ready);
  EXPECT_EQ(ready, "D");
}

}  // namespace
}  // namespace vorn
