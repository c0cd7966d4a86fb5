// The door's tables, the status title's tags, the command tail and InitDoor's
// choices of port, emulation and mode.
#include <gtest/gtest.h>

#include "app/DoorConfig.h"
#include "app/SignUpDoor.h"
#include "DoorHarness.h"

namespace vorn {
namespace {

using testing::AnsiCaller;
using testing::DoorHarness;
using testing::LocalCaller;

// Checks start-up from the pure helpers outward: the title, the tables and the drop file path are
// called directly, a failed start runs through RunSignUpDoor on a SimMachine, and the rest goes
// through DoorHarness. In those last tests the caller's texts and the machine's answers are set
// first, Start() must then return false, and after that the door's fields, the port and the screen
// rows are read. Table-driven tests build a new harness for each row, so no port or screen state
// passes from one row to the next.
TEST(StatusTitle, TagsByGraphicsTextAndMultitasker) {
  struct Case {
    const char* graphics;
    int16_t multitasker;
    const char* emulationTag;  // columns 66-72
    const char* multitaskerTag;  // columns 74-79
  };
  // The ASCII tag needs exactly "0": "01" leaves the tag blank. "1", "2" and "1x" give ANSI, so
  // text after the 1 does not matter, while "/", the character just below '0', gives blanks.
  // Multitasker 9 gets the same tag as kDos.
  const Case cases[] = {
      {"1", kDos, " <ANSI>", " <DOS>"}, {"", kDos, "       ", " <DOS>"},  {"0", kDesqview, "<ASCII>", "  <DV>"},
      {"2", kWindows, " <ANSI>", " <WIN>"}, {"01", kDoubleDos, "       ", "<DDOS>"}, {"1x", kPcMos, " <ANSI>", " <PCM>"},
      {"/", kOs2, "       ", "<OS/2>"}, {"0", 9, "<ASCII>", " <DOS>"},
  };
  for (const Case& c : cases) {
    const Text title = StatusTitle(c.graphics, c.multitasker);
    // ASSERT ends the test on a short title, since title[79] below would read past its end. The
    // pieces checked make up the full row: 38 + 27 + 7 + 1 + 6 + 1 = 80.
    ASSERT_EQ(title.size(), 80u);
    EXPECT_EQ(title.substr(0, 38), " VORN SIGN UP 1.00 \xFE By Pelwarrickston");
    EXPECT_EQ(title.substr(38, 27), Text(27, ' '));
    EXPECT_EQ(title.substr(65, 7), c.emulationTag) << c.graphics;
    EXPECT_EQ(title[72], ' ');
    EXPECT_EQ(title.substr(73, 6), c.multitaskerTag) << c.multitasker;
    EXPECT_EQ(title[79], ' ');
  }
}

TEST(DoorTables, CallerDataAndTheDoorsValues) {
  const DoorTables tables = FillDoorTables(AnsiCaller(), kDos);
  EXPECT_EQ(tables.messages[3], "\r\nHello John Smith, this is the Sysop.\r\n");
  EXPECT_EQ(tables.messages[30], "John Smith");
  EXPECT_EQ(tables.messages[32], "38400 Baud");
  EXPECT_EQ(tables.messages[33], "1");
  EXPECT_EQ(tables.messages[35], "30");
  EXPECT_EQ(tables.messages[20].size(), 11u);
  EXPECT_EQ(tables.messages[23], Text(12, '\b'));
  // Element 0 is a filler the loop skips, so an index here equals the settings element it is
  // compared with.
  const int16_t expected[21] = {0, 55, 15, 120, 18, 72, 23, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42, 0, 1};
  for (int element = 1; element <= 20; ++element) EXPECT_EQ(tables.settings[element], expected[element]) << element;
}

TEST(DropFilePath, CommandTailJoinedTrimmedAndUpperCased) {
  const char* blankThenName[] = {"vornsign", " door.sys"};
  EXPECT_EQ(DropFilePath(2, blankThenName), "DOOR.SYS");
  const char* twoWords[] = {"vornsign", "/bbs/node1/door.sys", "extra"};
  // The program name is skipped and the remaining words are joined by one space, so a path with a
  // space in it arrives whole.
  EXPECT_EQ(DropFilePath(3, twoWords), "/BBS/NODE1/DOOR.SYS EXTRA");
  const char* none[] = {"vornsign"};
  EXPECT_EQ(DropFilePath(1, none), "");
  const char* cp437[] = {"vornsign", "d\x84t.sys"};  // only a-z change
  EXPECT_EQ(DropFilePath(2, cp437), "D\x84T.SYS");
}

TEST(DropFileError, ShownOnTheConsoleWithStatusZeroAndNoPort) {
  SimMachine sim;
  // The exit status is 0 here too: the failure shows in row 2 of the console, with the path
  // exactly as it was passed.
  EXPECT_EQ(RunSignUpDoor(sim, "/NO/SUCH/DOOR.SYS EXTRA"), 0);
  EXPECT_EQ(sim.RowText(1), Text(80, ' '));
  const Text line = "ERROR: /NO/SUCH/DOOR.SYS EXTRA not found or BBS type not recognized";
  EXPECT_EQ(sim.RowText(2).substr(0, line.size()), line);
  EXPECT_FALSE(sim.PortOpen());
  EXPECT_TRUE(sim.Sent().empty());
  EXPECT_TRUE(sim.Restored());
}

TEST(InitDoor, LocalPortTextMeansLocalModeWithoutAPort) {
  DoorHarness h(LocalCaller());
  ASSERT_FALSE(h.Start());
  EXPECT_EQ(h.door.ComPort, 0);
  EXPECT_TRUE(h.door.LocalMode);
  EXPECT_EQ(h.door.PortMode, kLocalPort);
  EXPECT_FALSE(h.sim.PortOpen());
  EXPECT_EQ(h.sim.RowText(25).substr(41, 10), "Local Mode");
}

TEST(InitDoor, FossilDriverAnsweringGivesFossilModeInTheLibrarysCopyOnly) {
  CallerInfo caller = AnsiCaller();
  caller.PortText = "2";
  DoorHarness h(caller);
  // The answer must be in place before Start(), which picks the port mode from it.
  h.sim.SetFossilAnswer(kFossilSignature);
  ASSERT_FALSE(h.Start());
  EXPECT_EQ(h.door.PortMode, kFossilPort);
  EXPECT_EQ(h.sim.OpenedPort(), 2);
  EXPECT_EQ(h.sim.OpenedWithFossil(), 1);
  // The suffix goes into the door object's messages, while h.tables keeps the plain speed. Row 25
  // shows the longer text, 10 + 9 = 19 characters.
  EXPECT_EQ(h.door.messages[32], "38400 Baud (Fossil)");
  EXPECT_EQ(h.tables.messages[32], "38400 Baud");
  EXPECT_EQ(h.sim.RowText(25).substr(41, 19), "38400 Baud (Fossil)");
}

TEST(InitDoor, NoFossilDriverOpensTheUartWithRtsCts) {
  CallerInfo caller = AnsiCaller();
  caller.PortText = "2";
  DoorHarness h(caller);
  ASSERT_FALSE(h.Start());
  // The setup differs from the FOSSIL test only in that no driver answer is set, so the same
  // caller on port 2 gets the UART.
  EXPECT_EQ(h.door.PortMode, kUartPort);
  EXPECT_EQ(h.sim.OpenedPort(), 2);
  EXPECT_EQ(h.sim.OpenedWithFossil(), 0);
  EXPECT_EQ(h.sim.OpenedHandshake(), 2);
  EXPECT_EQ(h.door.messages[32], "38400 Baud");
}

TEST(InitDoor, EmulationLevelAndPortFromTheLowSixteenBits) {
  struct Case {
    const char* graphics;
    const char* port;
    int16_t level;
    int16_t comPort;
  };
  // 65537 is 0x10001, whose low sixteen bits are 1. "COM1" starts with no digit and counts as 0,
  // while the blank before the 3 is skipped. Graphics text that is no number gives plain text, as
  // empty text does.
  const Case cases[] = {{"1", "1", kAnsi, 1}, {"", "COM1", kPlainText, 0}, {"2", "65537", kAvatar, 1},
                        {"x", " 3", kPlainText, 3}};
  for (const Case& c : cases) {
    CallerInfo caller = AnsiCaller();
    caller.GraphicsText = c.graphics;
    caller.PortText = c.port;
    DoorHarness h(caller);
    ASSERT_FALSE(h.Start());
    EXPECT_EQ(h.door.EmulationLevel, c.level) << c.graphics;
    EXPECT_EQ(h.door.ComPort, c.comPort) << c.port;
  }
}

// MDA and Hercules (adapter codes 1 and 2) are monochrome; the machine
// gives 1 for a console without colours.
TEST(InitDoor, MonoScreenRecordsAMonochromeAdapter) {
  // The pairs cover both sides of the boundary between codes 2 and 3.
  const std::pair<int16_t, bool> cases[] = {{1, true}, {2, true}, {3, false}, {7, false}};
  for (const auto& [adapter, monochrome] : cases) {
    DoorHarness h;
    h.sim.SetAdapter(adapter);
    ASSERT_FALSE(h.Start());
    EXPECT_EQ(h.door.MonoScreen, monochrome) << adapter;
  }
}

TEST(InitDoor, StatusRowsAfterStartUp) {
  DoorHarness h;
  ASSERT_FALSE(h.Start());
  const Text title = h.sim.RowText(24);
  EXPECT_EQ(title.substr(0, 38), " VORN SIGN UP 1.00 \xFE By Pelwarrickston");
  EXPECT_EQ(title.substr(65, 7), " <ANSI>");
  EXPECT_EQ(title.substr(73, 6), " <DOS>");
  const Text status = h.sim.RowText(25);
  EXPECT_EQ(status.substr(1, 10), "John Smith");
  EXPECT_EQ(status.substr(41, 10), "38400 Baud");
  EXPECT_EQ(status.substr(71, 8), " 30 min.");
  // The attribute is checked across the full width, so blanks count too: a row cleared in another
  // colour fails even when its text is right.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(h.sim.Video().AttrAt(24, column), 27);
    EXPECT_EQ(h.sim.Video().AttrAt(25, column), 27);
  }
  EXPECT_EQ(h.door.InactivityLimit, 120);
  // Rows 24 and 25 hold the title and status, which leaves 23 as the last row for text.
  EXPECT_EQ(h.door.TextBottomRow, 23);
  EXPECT_TRUE(h.door.DisplayKeysEnabled);
}

}  // namespace
}  // namespace vorn
