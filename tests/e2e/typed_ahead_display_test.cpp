// A caller who chooses the information screen and types the display's stop
// or pause key with the Enter, in one write, gets exactly what the display
// sends for a key waiting at its first block: the prompt (a form feed and
// "Press S to Stop or P to Pause", then a blank line) and the first 12
// bytes; after a stop nothing more, after a pause (ended by a key, which is
// dropped) the rest of the file. Nothing the door sent is purged from the
// line: the caller's PTY takes everything at once.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

constexpr const char* kPrompt = "\fPress S to Stop or P to Pause\r\n\r\n";
constexpr const char* kQuitItem = "  QUIT THE VORN SIGN-UP  ";
constexpr size_t kBlock = 12;
constexpr Milliseconds kQuiet{300};  // nothing more comes within it

struct TypedAhead {
  const char* name;
  ConsoleKind console;
  char key;
};

void PrintTo(const TypedAhead& c, std::ostream* out) { *out << c.name; }

const TypedAhead kCases[] = {
    {"StopOnADevice", ConsoleKind::kHeadless, 'S'},
    {"PauseOnADevice", ConsoleKind::kHeadless, 'P'},
    {"StopOnStandardInputAndOutput", ConsoleKind::kStdio, 'S'},
    {"PauseOnStandardInputAndOutput", ConsoleKind::kStdio, 'P'},
};

class TypedAheadDisplayTest : public ::testing::TestWithParam<TypedAhead> {
 protected:
  DoorDirectory directory_;
};

TEST_P(TypedAheadDisplayTest, TheCallerGetsWhatTheDisplaySends) {
  const TypedAhead& c = GetParam();
  DoorSession door(directory_, {.console = c.console});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  // Down twice to the information item: the menu is drawn again each time.
  size_t mark = door.Received();
  door.CallerTypes("22");
  ASSERT_TRUE(door.ReceivedSince(mark, kQuitItem)) << door.Describe();
  ASSERT_TRUE(door.ReceivedSince(door.Line().Received().find(kQuitItem, mark) + 1, kQuitItem)) << door.Describe();
  door.Line().Pump(kQuiet);

  mark = door.Received();
  door.CallerTypes(std::string("\r") + c.key);
  const std::string info = directory_.Read("INFO1.ans");
  std::string expected = kPrompt + info.substr(0, kBlock);
  ASSERT_TRUE(door.ReceivedSince(mark, expected)) << door.Received() - mark << " bytes came\n" << door.Describe();
  if (c.key == 'P') {
    door.CallerTypes("x");  // ends the pause, and is dropped
    expected = kPrompt + info;
    ASSERT_TRUE(door.ReceivedSince(mark, ScreenFileEnd(info))) << door.Describe();
  }
  door.Line().Pump(kQuiet);
  EXPECT_EQ(door.Line().Received().substr(mark), expected);
  EXPECT_TRUE(door.Running());
}

INSTANTIATE_TEST_SUITE_P(InfoScreen, TypedAheadDisplayTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
