// A caller on a UTF-8 terminal (VORN_CHARSET=utf8). The door's bytes as they
// arrive, shown by pyte and by libvterm, match the sysop's console (the door's
// own CP437 cell buffer, drawn in tmux) cell for cell at the menu, the form
// and the list; letters typed in UTF-8 are stored in PLAYERS.LST as CP437, a
// field's length counts characters, and a character without a CP437 form is
// left out.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

// Rows 1 to 23 where pyte, fed everything the caller got, differs from the console.
std::string PyteDifference(DoorDirectory& directory, DoorSession& door) {
  const std::string received = directory.NewScratch() + "/caller.bytes";
  std::ofstream(received, std::ios::binary) << door.Line().Received();
  const CommandResult pyte =
      RunCommand({"/usr/bin/python3", std::string(VORN_SOURCE_DIR) + "/tests/e2e/pyte_screen.py", received});
  if (pyte.status != 0) return "pyte failed: " + pyte.output;
  std::istringstream rows(pyte.output);
  const std::vector<std::string> console = door.Console().Capture();
  std::string difference;
  std::string caller;
  for (int row = 1; row <= 23 && std::getline(rows, caller); ++row) {
    if (caller != console[row - 1]) {
      difference += "row " + std::to_string(row) + "\n  pyte:    [" + caller + "]\n  console: [" + console[row - 1] + "]\n";
    }
  }
  return difference;
}

TEST(Utf8CallerTest, ScreensMatchTheConsoleAndTypedLettersAreStoredAsCp437) {
  DoorDirectory directory;
  DoorOptions options;
  options.utf8 = true;
  DoorSession door(directory, options);
  ASSERT_TRUE(door.ReachMenu()) << door.Describe();
  ASSERT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  EXPECT_EQ(PyteDifference(directory, door), "");

  ASSERT_TRUE(door.EnterForm()) << door.Describe();
  // The € has no CP437 form; the second field holds 16 characters, fewer than typed.
  door.CallerTypes("M\xc3\xbcller\xe2\x82\xac\r" "J\xc3\xbcrgen M\xc3\xbcller\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\r"
                   "K\xc3\xb6ln \xe2\x96\x88\r");
  ASSERT_TRUE(door.CallerSees("Registration Information Saved")) << door.Describe();
  EXPECT_EQ(directory.Read("PLAYERS.LST"), "M\x81ller\r\nJ\x81rgen M\x81ller\x81\x81\x81\r\nK\x94ln \xdb\r\n");
  ASSERT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  EXPECT_EQ(PyteDifference(directory, door), "");

  size_t mark = door.Received();
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(2);
  ASSERT_TRUE(door.ScreenFileShown("Listing.ans", mark)) << door.Describe();
  ASSERT_TRUE(door.CallerSees("K\xc3\xb6ln \xe2\x96\x88")) << door.Describe();
  ASSERT_TRUE(door.ScreensAgree()) << door.ScreenDifference();
  EXPECT_EQ(PyteDifference(directory, door), "");

  mark = door.Received();
  door.CallerTypes("\r");
  ASSERT_TRUE(door.MenuShownSince(mark)) << door.Describe();
  door.ChooseMenuItem(4);
  EXPECT_EQ(door.WaitForEnd(), 0) << door.Describe();
}

}  // namespace
}  // namespace vorn::e2e
