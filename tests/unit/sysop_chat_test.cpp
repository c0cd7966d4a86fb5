// The sysop chat on the simulated machine. Each case types steps of bytes,
// two ticks apart, from either side, then the sysop's ESC, and compares
// what the caller received during the chat. The turn texts (4 and 5, empty
// in this door) are set to <S> and <C> so that every change of side shows.
#include <gtest/gtest.h>

#include <vector>

#include "door/supervision/PollEvents.h"
#include "door/terminal/KeyInput.h"
#include "tests/unit/DoorHarness.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;

// Clock second 32760 is far from midnight, so the ticks scheduled below stay within one day.
constexpr int32_t kMorningTick = 32760 * 18;
constexpr int64_t kStepTicks = 2;

enum class From { kSysop, kSysopExtended, kSysopAlt, kCaller };

struct Step {
  From from;
  Text bytes;  // for the extended and Alt keys: scan codes
  // Lets a case put bytes from both sides into one tick, or carry on a step's bytes without a gap,
  // as with a CR and the NUL after it.
  bool withPrevious = false;  // typed in the same tick as the step before
};

struct ChatDoor : DoorHarness {
  // The tables must be changed before Start, because the door works from its own copy of them
  // afterwards. A fatal assertion cannot be used in a constructor, hence EXPECT. TakeSent then
  // discards the start-up output, so that the tests see only what the chat sends.
  explicit ChatDoor(const char* minutes = "30") {
    tables.messages[4] = "<S>";
    tables.messages[5] = "<C>";
    tables.messages[35] = minutes;
    sim.SetTickCount(kMorningTick);
    EXPECT_EQ(Start(), std::nullopt);
    sim.TakeSent();
  }

  Text Opening() const { return door.messages[1] + "\r\n" + door.messages[3] + "\r\n"; }
  Text Closing() const { return door.messages[6] + "\r\n"; }

  // The bytes of a step arrive in the same tick, in order. They are read as unsigned so that a
  // value above 7F does not turn negative on its way to the key functions, and the caller's byte
  // is built with a length of 1 so that a NUL is sent too.
  void Schedule(int64_t tick, const Step& step) {
    for (unsigned char byte : step.bytes) {
      switch (step.from) {
        case From::kSysop: sim.PressKeyAt(tick, byte); break;
        case From::kSysopExtended: sim.PressExtendedAt(tick, byte); break;
        case From::kSysopAlt: sim.PressAltAt(tick, byte); break;
        case From::kCaller: sim.CallerSendsAt(tick, Text(1, static_cast<char>(byte))); break;
      }
    }
  }

  // Alt-C, the steps, the sysop's ESC; what the caller got between the
  // opening and the closing texts.
  Text Chat(const std::vector<Step>& steps) {
    // PollEvents runs the whole chat and returns only when it is over, so the steps and the
    // closing ESC have to be scheduled before it is called.
    sim.PressAlt(scan::kAltC);
    int64_t tick = sim.Now();
    for (const Step& step : steps) {
      if (!step.withPrevious) tick += kStepTicks;
      Schedule(tick, step);
    }
    sim.PressKeyAt(tick + kStepTicks, '\x1b');
    EXPECT_EQ(EndOf([this] { PollEvents(door); }), std::nullopt);
    const Text sent = sim.TakeSent();
    const Text opening = Opening();
    const Text closing = Closing();
    // The length is tested first: with less text than both frames together, the opening and
    // closing could overlap, or the unsigned subtraction could wrap around. On a mismatch all the
    // text is returned, so the caller's comparison prints it as well.
    if (sent.size() < opening.size() + closing.size() || sent.compare(0, opening.size(), opening) != 0 ||
        sent.compare(sent.size() - closing.size(), closing.size(), closing) != 0) {
      ADD_FAILURE() << "not framed by the opening and closing texts: " << ::testing::PrintToString(sent);
      return sent;
    }
    return sent.substr(opening.size(), sent.size() - opening.size() - closing.size());
  }
};

Text Repeat(size_t count, char c) { return Text(count, c); }
// Rubbing out one character takes three bytes: step back, overwrite with a blank, step back again.
Text RubOuts(size_t count) {
  Text out;
  for (size_t i = 0; i < count; ++i) out += "\b \b";
  return out;
}

struct ChatCase {
  const char* name;
  std::vector<Step> steps;
  Text received;
};

// The ESC that ends each chat is the sysop's, so a case whose last typist is the caller ends in
// <S>. On wrapping: 74 letters, a blank and "hell" make 79 characters, so the "o" would be the
// 80th; the four letters are rubbed out and the word starts again on a new line. A blank as the
// 80th character is replaced by the line break. With no blank to break at, the count starts over:
// 85 + 74 = 159 characters, and the blank that follows is the 160th and breaks the line.
const std::vector<ChatCase>& ChatCases() {
  // Bytes with a NUL are built with a length or from a list, because a plain literal would end at
  // it. One literal is split before "c", which would otherwise be read as a further hexadecimal
  // digit of the escape.
  static const std::vector<ChatCase> cases = {
      {"sysop types, then ESC", {{From::kSysop, "hi"}}, "<S>hi"},
      {"caller's ESC and ESC [ A", {{From::kCaller, "\x1b[A"}}, "<C>[A<S>"},
      {"caller's BS removes the sysop's characters too",
       {{From::kCaller, "ab"}, {From::kSysop, "c"}, {From::kCaller, "\b\b\b\b"}},
       "<C>ab<S>c<C>" + RubOuts(3) + "<S>"},
      {"BS on an empty line sends nothing", {{From::kCaller, "\b"}}, "<C><S>"},
      {"DEL rubs out like BS, from either side",
       {{From::kCaller, "abc\x7f"}, {From::kSysop, "\x7f\x7f\x7f"}}, "<C>abc" + RubOuts(1) + "<S>" + RubOuts(2)},
      {"the caller's CR LF and CR NUL are one line break each",
       {{From::kCaller, "a\r\nb\r"}, {From::kCaller, Text("\0c", 2), true}}, "<C>a\r\nb\r\nc<S>"},
      {"CR empties the line", {{From::kSysop, "x\r"}, {From::kCaller, "\b"}}, "<S>x\r\n<C><S>"},
      {"a function key after the caller typed", {{From::kCaller, "a"}, {From::kSysopExtended, "\x3b"}},
       "<C>a<S>"},
      {"a word across column 80", {{From::kCaller, Repeat(74, 'a') + " hello"}},
       "<C>" + Repeat(74, 'a') + " hell" + RubOuts(4) + "\r\nhello<S>"},
      {"a blank as the 80th character", {{From::kCaller, Repeat(79, 'a') + " b"}},
       "<C>" + Repeat(79, 'a') + "\r\nb<S>"},
      {"85 characters without a blank, the next wrap 80 later",
       {{From::kCaller, Repeat(85, 'a') + Repeat(74, 'b') + " "}},
       "<C>" + Repeat(85, 'a') + Repeat(74, 'b') + "\r\n<S>"},
      {"the caller's character kept in a shared turn",
       {{From::kSysop, "s"}, {From::kCaller, "c", true}, {From::kSysop, "t"}}, "<S>s<C>c<S>t"},
      {"an Alt key goes to the poll, not into the chat", {{From::kSysopAlt, "\x10"}, {From::kSysop, "k"}},
       "<S>k"},
      {"Alt-C inside a chat does nothing", {{From::kSysopAlt, "\x2e"}, {From::kSysop, "k"}}, "<S>k"},
      {"look-alike hot keys from the caller are text",
       {{From::kCaller, "\x1bh\x1bx\x1bj\x1b" "c\x1b-\x1b="}, {From::kCaller, Text{'\0', '\x23', '\0', '\x2e'}}},
       "<C>hxjc-=" + Text{'\0', '\x23', '\0', '\x2e'} + "<S>"},
  };
  return cases;
}

TEST(SysopChat, LineDisciplineAndTurns) {
  for (const ChatCase& c : ChatCases()) {
    SCOPED_TRACE(c.name);
    ChatDoor h;
    const int32_t clockStart = h.door.ClockStart;
    EXPECT_EQ(h.Chat(c.steps), c.received);
    // Setting 16 is 1 during a chat and must be back at 0 after it. The checks below matter most
    // for the look-alike keys: none may run the shell or hang up. An unchanged ClockStart means
    // that the time spent chatting still counts against the caller.
    EXPECT_EQ(h.door.settings[16], 0);
    EXPECT_EQ(h.sim.ShellRuns(), 0);
    EXPECT_EQ(h.door.ClockStart, clockStart);
    EXPECT_TRUE(h.sim.PortOpen());
  }
}

TEST(SysopChat, EntryFlushesInputAndTheInterruptedWaitGoesOn) {
  ChatDoor h;
  h.sim.CallerSends("typed before");
  h.sim.PressAlt(scan::kAltC);
  h.sim.PressKey('q');
  h.sim.PressKeyAt(h.sim.Now() + kStepTicks, '\x1b');
  // This tick is two after the ESC, when the chat is already over, so the key goes to the WaitKey
  // that Alt-C interrupted.
  h.sim.CallerSendsAt(h.sim.Now() + 2 * kStepTicks, "z");
  EXPECT_EQ(WaitKey(h.door), "z");
  EXPECT_EQ(h.sim.TakeSent(), h.Opening() + "<S>" + h.Closing()) << "nothing typed before the chat shows in it";
  bool reminderShown = false;
  for (int row = 1; row <= 23; ++row) reminderShown |= h.sim.RowText(row).find("ESC to End Chat Mode") != std::string::npos;
  EXPECT_TRUE(reminderShown) << "the sysop's reminder, on the local screen only";
  EXPECT_EQ(h.door.settings[16], 0);
  EXPECT_EQ(h.door.settings[15], 1);
}

// Input is flushed on entering the chat but not on leaving it. The z arrives in the same tick as
// the ESC, which is taken first, so it causes no <C> and stays waiting.
TEST(SysopChat, ACharacterSentWithTheSysopsEscWaitsForTheNextKeyWait) {
  ChatDoor h;
  h.sim.PressAlt(scan::kAltC);
  h.sim.PressKeyAt(h.sim.Now() + kStepTicks, '\x1b');
  h.sim.CallerSendsAt(h.sim.Now() + kStepTicks, "z");
  EXPECT_EQ(WaitKey(h.door), "z");
  EXPECT_EQ(h.sim.TakeSent(), h.Opening() + "<S>" + h.Closing());
}

TEST(SysopChat, ShellFromInsideTheChatAndBack) {
  ChatDoor h;
  // Starts at -1 so that a shell action that never ran cannot pass for a flag of 0 or 1.
  int16_t chatFlagInShell = -1;
  h.sim.SetShellAction([&](SimMachine&) { chatFlagInShell = h.door.settings[16]; });
  const Text received = h.Chat({{From::kSysop, "a"}, {From::kSysopAlt, "\x24"}, {From::kSysop, "b"}});
  EXPECT_EQ(h.sim.ShellRuns(), 1);
  EXPECT_EQ(chatFlagInShell, 1);
  // The shell does not end the sysop's turn, so the b follows without another <S>.
  EXPECT_EQ(received, "<S>a\r\n" + h.door.messages[26] + "\r\n\r\n" + h.door.messages[28] + "\r\n\r\nb");
}

// Idle turns sleep until the next key, one sleep for each gap between keys,
// and each key is taken in the tick it comes.
TEST(SysopChat, IdleTurnsSleepUntilTheNextKeyAndTakeItAtOnce) {
  ChatDoor h;
  const int idleBefore = h.sim.IdleCalls();
  const int64_t start = h.sim.Now();
  EXPECT_EQ(h.Chat({{From::kCaller, "a"}, {From::kSysop, "b"}}), "<C>a<S>b");
  EXPECT_EQ(h.sim.TickOfSent("<C>a"), start + kStepTicks);
  EXPECT_EQ(h.sim.TickOfSent("<S>b"), start + 2 * kStepTicks);
  EXPECT_EQ(h.sim.TickOfSent(h.Closing()), start + 3 * kStepTicks);
  // The keys come 2, 4 and 6 ticks after the start, the last being the ESC: three gaps, three
  // sleeps.
  EXPECT_EQ(h.sim.IdleCalls() - idleBefore, 3);
}

TEST(SysopChat, LowTimeWarningComesIntoTheChat) {
  ChatDoor h("3");
  h.sim.PressAlt(scan::kAltC);
  // With 3 minutes granted and the clock one second early, fewer than 120 seconds are left after
  // 60 seconds. The ESC at 70 seconds therefore comes after the warning and well before the time
  // limit.
  h.sim.PressKeyAt(h.sim.Now() + 70 * 18, '\x1b');
  EXPECT_EQ(EndOf([&] { PollEvents(h.door); }), std::nullopt);
  EXPECT_EQ(h.sim.TakeSent(), h.Opening() + "\a\r\n" + h.door.messages[29] + "\r\n" + "<S>" + h.Closing());
}

// The call can end from inside the chat; the closing text is not sent then.
TEST(SysopChat, TheCallEndsFromInsideTheChat) {
  struct Case {
    const char* name;
    const char* minutes;
    std::function<void(ChatDoor&)> arrange;
    Text expected;  // what the caller gets after the opening
  };
  // No ESC is scheduled in these cases, so the call's end is the only way out of the chat. A lost
  // carrier sends nothing more, not even the attribute reset that the other two finish with.
  const Case cases[] = {
      {"time runs out", "1", [](ChatDoor&) {}, "\a\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n\x1b[0m"},
      {"carrier lost", "30", [](ChatDoor& h) { h.sim.DropCarrierAt(h.sim.Now() + kStepTicks); }, ""},
      {"Alt-H", "30", [](ChatDoor& h) { h.sim.PressAltAt(h.sim.Now() + kStepTicks, scan::kAltH); }, "\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChatDoor h(c.minutes);
    h.sim.PressAlt(scan::kAltC);
    c.arrange(h);
    EXPECT_EQ(EndOf([&] { PollEvents(h.door); }), 0);
    EXPECT_EQ(h.sim.TakeSent(), h.Opening() + c.expected);
    // The port must be closed exactly once, even though the call ends from within the chat's own
    // loop.
    EXPECT_EQ(h.sim.CloseCount(), 1);
  }
}

}  // namespace
}  // namespace vorn
