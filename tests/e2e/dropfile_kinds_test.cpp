// Each kind of drop file a BBS writes, on COM1 a PTY: the sysop's
// status row shows who called, how and for how long, and the caller gets
// the start-up screens.
#include <gtest/gtest.h>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

struct DropFileKindCase {
  const char* file;
  const char* name;
  const char* connection;
  const char* minutesField;  // row 25 from column 72
};

void PrintTo(const DropFileKindCase& c, std::ostream* out) { *out << c.file; }

const DropFileKindCase kKinds[] = {
    {"DORINFO1.DEF", "Alice Dorinfo", "19200 BAUD,N,8,1", " 45 min."},
    {"DOOR.SYS", "Bob Doorsys", "38400 Baud", " 44 min."},
    {"INFO.BBS", "Carol Infobbs", "9600", " 43 min."},
    {"CALLINFO.BBS", "Dave Callinfo", "9600 Baud", " 42 min."},
    {"SFDOORS.DAT", "Erin Sfdoors", "14400 Baud", " 41 min."},
    {"CHAIN.TXT", "Frank Chain", "28800", " 40 min."},
    {"PCBOARD.SYS", "Grace Pcboard", "57600", " 39 min."},
    {"DOOR32.SYS", "Hank Door32", "115200 Baud", " 38 min."},  // VORN_COM1 wins over its descriptor
};

class DropFileKindTest : public ::testing::TestWithParam<DropFileKindCase> {
 protected:
  DoorDirectory directory_;
};

TEST_P(DropFileKindTest, StatusRowShowsTheCallerAndTheCallerGetsTheStartUpScreens) {
  const DropFileKindCase& kind = GetParam();
  DoorSession door(directory_, {ConsoleKind::kTmux, kind.file, Fixture(kind.file)});
  ASSERT_TRUE(door.CallerSees("PELWARRICKSTON")) << door.Describe();
  ASSERT_TRUE(door.ConsoleRowShows(25, kind.name)) << door.Describe();
  const std::string status = door.Console().Row(25);
  EXPECT_EQ(status.substr(1, std::string(kind.name).size()), kind.name) << status;
  EXPECT_EQ(status.substr(41, std::string(kind.connection).size()), kind.connection) << status;
  EXPECT_EQ(status.substr(71, std::string(kind.minutesField).size()), kind.minutesField) << status;
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();  // the keys below assume the menu
  EXPECT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

INSTANTIATE_TEST_SUITE_P(Kinds, DropFileKindTest, ::testing::ValuesIn(kKinds), [](const auto& info) {
  std::string name = info.param.file;
  std::erase(name, '.');
  return name;
});

// A BBS that writes a huge number for a caller without a limit: the call
// runs with the longest time the clock counts instead of ending at once.
TEST_F(DropFileKindTest, MinutesBeyondTheClocksRangeGiveARunningCall) {
  DoorSession door(directory_, {ConsoleKind::kTmux, "DOOR.SYS", DoorSys("Ulla Unlimited", "99999999999")});
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  EXPECT_TRUE(door.ConsoleRowShows(25, " 35791395")) << door.Describe();
  EXPECT_EQ(door.Console().Row(25).substr(71, 9), " 35791395");
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
  EXPECT_EQ(door.Line().Received().find("Time Limit"), std::string::npos);
}

}  // namespace
}  // namespace vorn::e2e
