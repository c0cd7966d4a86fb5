// DOOR32.SYS handing the caller's line over as an inherited descriptor, with
// no VORN_COM1: a socket with comm type 2 (telnet) and a PTY with comm type
// 1 (serial) carry a whole call; a descriptor the door did not inherit ends
// the call at once, with nothing sent on the line and the reason for the sysop.
#include <gtest/gtest.h>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

struct HandedLine {
  const char* name;
  LineHandOver line;
  char commType;
  bool telnet;  // the door opens the line with its telnet offers (IAC WILL ...)
};

void PrintTo(const HandedLine& c, std::ostream* out) { *out << c.name; }

const HandedLine kHandedLines[] = {
    {"TelnetSocket", LineHandOver::kInheritedSocket, '2', true},
    {"SerialPty", LineHandOver::kInheritedPty, '1', false},
};

// The fixture names descriptor kHandedLine on its line 2.
std::string Door32Sys(char commType, const std::string& descriptor = std::to_string(kHandedLine)) {
  std::string file = Fixture("DOOR32.SYS");
  file[0] = commType;
  const size_t line2 = file.find("\r\n") + 2;
  return file.replace(line2, file.find("\r\n", line2) - line2, descriptor);
}

class Door32LineTest : public ::testing::TestWithParam<HandedLine> {
 protected:
  DoorDirectory directory_;
};

TEST_P(Door32LineTest, AWholeCallRunsOnTheHandedOverLine) {
  const HandedLine& how = GetParam();
  DoorSession door(directory_, {ConsoleKind::kHeadless, "door32.sys", Door32Sys(how.commType), how.line});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_EQ(door.Line().Received().rfind("\xff\xfb", 0) == 0, how.telnet);

  ASSERT_TRUE(door.RegisterThenList("Hank", "HD", "Hill Valley")) << door.Describe();
  EXPECT_EQ(directory_.Read("PLAYERS.LST"), "Hank\r\nHD\r\nHill Valley\r\n");
  EXPECT_EQ(door.Caller().Row(6).substr(0, 4), "Hank");

  size_t mark = door.Received();
  door.CallerTypes(" ");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  if (door.Line().IsTerminal()) {
    EXPECT_TRUE(door.LineSettingsRestored());
  }
}

// The line is handed over as kHandedLine, but the file names another number:
// the call ends at once, and the sysop learns why. (No number at all, or -1,
// is the host's word that the caller is on standard input and output.)
TEST_P(Door32LineTest, ADescriptorNotInheritedEndsTheCall) {
  const HandedLine& how = GetParam();
  DoorSession door(directory_, {ConsoleKind::kHeadless, "DOOR32.SYS", Door32Sys(how.commType, "9"), how.line});
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  door.Line().Pump(Milliseconds(50));
  EXPECT_EQ(door.Received(), 0u) << "nothing on the line handed over";
  EXPECT_EQ(door.Log(), "vornsign: DOOR32.SYS names descriptor 9 for the caller's line, which the BBS did not hand "
                        "to the door\n");
}

INSTANTIATE_TEST_SUITE_P(Lines, Door32LineTest, ::testing::ValuesIn(kHandedLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::e2e
