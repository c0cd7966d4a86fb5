// Our five screen files against the positions the door writes at: each is
// shown through ShowFile on the caller's terminal and must leave the menu,
// field, list and notice cells free, stay within 79 columns and rows 2 to 23
// (so nothing scrolls the display prompt away), and carry no SAUCE record.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "door/terminal/ShowFile.h"
#include "tests/unit/CallerTerminal.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::CallerTerminal;
using testing::DoorHarness;
using testing::EndOf;
using testing::TempDoorDirectory;

struct FreeCells {
  int row;
  int firstColumn;
  int lastColumn;
};

struct ScreenCase {
  const char* name;
  std::vector<FreeCells> free;
  std::vector<std::pair<int, int>> written;  // cells the screen must draw on (row, column)
};

const ScreenCase kScreens[] = {
    {"VORN.ANS", {}, {{2, 1}}},
    {"VORN1.1", {{7, 28, 52}, {8, 28, 52}, {9, 28, 52}, {10, 28, 52}}, {{6, 27}, {11, 53}}},
    {"Sign.Ans", {{12, 15, 39}, {14, 23, 38}, {16, 26, 42}, {22, 1, 80}, {23, 1, 80}}, {{12, 3}, {14, 3}, {16, 3}}},
    {"Listing.ans",
     {{6, 1, 80}, {7, 1, 80}, {8, 1, 80}, {9, 1, 80}, {10, 1, 80}, {11, 1, 80}, {12, 1, 80}, {13, 1, 80}, {14, 1, 80},
      {15, 1, 80}},
     {{4, 1}, {4, 28}, {4, 56}}},
    {"INFO1.ans", {}, {{2, 1}}},
};

Text ScreenBytes(const char* name) {
  std::ifstream file(std::string(VORN_SOURCE_DIR "/screens/") + name, std::ios::binary);
  return Text(std::istreambuf_iterator<char>(file), {});
}

TEST(ScreenFiles, TheirCellsLeaveRoomForTheDoorsTexts) {
  for (const ScreenCase& screen : kScreens) {
    TempDoorDirectory dir;
    dir.Write(screen.name, ScreenBytes(screen.name));
    DoorHarness door;
    ASSERT_EQ(door.Start(), std::nullopt);
    door.sim.TakeSent();
    EXPECT_EQ(EndOf([&] { ShowFile(door.door, screen.name, 0); }), std::nullopt);
    CallerTerminal caller;
    caller.Feed(door.sim.TakeSent());
    // The caller's terminal and the sysop's copy of it must agree on this.
    const std::function<std::string(int)> screens[] = {[&](int row) { return caller.Row(row); },
                                                       [&](int row) { return door.sim.RowText(row); }};
    for (const auto& rowOf : screens) {
      EXPECT_EQ(rowOf(1).rfind("Press S to Stop or P to Pause", 0), 0u) << screen.name << " scrolled";
      for (const FreeCells& cells : screen.free) {
        const std::string part = rowOf(cells.row).substr(cells.firstColumn - 1, cells.lastColumn - cells.firstColumn + 1);
        EXPECT_EQ(part, std::string(part.size(), ' ')) << screen.name << " row " << cells.row;
      }
      for (const auto& [row, column] : screen.written) EXPECT_NE(rowOf(row)[column - 1], ' ') << screen.name;
    }
    EXPECT_EQ(caller.Row(24) + caller.Row(25), std::string(160, ' ')) << screen.name;
  }
}

TEST(ScreenFiles, LinesFitIn79ColumnsAnd22RowsWithoutSauce) {
  const std::regex ansiCode("\x1b\\[[0-9;]*[A-Za-z]");
  for (const ScreenCase& screen : kScreens) {
    const Text bytes = ScreenBytes(screen.name);
    ASSERT_FALSE(bytes.empty()) << screen.name;
    EXPECT_EQ(bytes.find('\x1a'), Text::npos) << screen.name;
    const Text visible = std::regex_replace(bytes, ansiCode, "");
    int lines = 0;
    for (size_t start = 0; start <= visible.size(); ++lines) {
      size_t end = visible.find("\r\n", start);
      if (end == Text::npos) end = visible.size();
      const Text line = visible.substr(start, end - start);
      EXPECT_LE(line.size(), 79u) << screen.name << " line " << lines + 1;
      EXPECT_EQ(line.find_first_of("\r\n\f"), Text::npos) << screen.name << " line " << lines + 1;
      start = end + 2;
    }
    EXPECT_LE(lines, 22) << screen.name;
  }
}

}  // namespace
}  // namespace vorn
