// The sysop's board with many nodes: every door started with one folder
// for its console socket (VORN_CONSOLE=listen:<folder>/), each node's socket
// node<N> in it, `vornsign --who <folder>` listing the calls as the callers
// move, `vornsign --attach <folder> <node>` by node, and a killed door's
// stale socket skipped, then replaced by the next call on that node.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "tests/e2e/harness/AttachedSysop.h"
#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {
namespace {

namespace fs = std::filesystem;

// DOOR.SYS for the caller on that node (line 4).
std::string NodeDoorSys(const std::string& caller, int node) {
  std::string file = DoorSys(caller, "30");
  // The first line holding nothing but 1 is taken as the node line, so DoorSys must put no such
  // line before it. The + 2 steps over the leading CRLF to the digit itself; node 12 turns "1"
  // into "12".
  const size_t lineFour = file.find("\r\n1\r\n") + 2;
  return file.replace(lineFour, 1, std::to_string(node));
}

class SysopBoardTest : public ::testing::Test {
 protected:
  // The folder is only named here, not made: the first --who must meet a missing folder, and the
  // doors are expected to create it.
  SysopBoardTest() : folder_(directory_.NewScratch() + "/sockets") {}

  // Starts a door on that node and hands its session to the test. The calls share one directory,
  // so each node's drop file lies in a folder of its own and doors running together don't
  // overwrite each other's.
  std::unique_ptr<DoorSession> Call(int node, const std::string& caller) {
    const std::string dropFile = "node" + std::to_string(node) + "/DOOR.SYS";
    return std::make_unique<DoorSession>(directory_, DoorOptions{.console = ConsoleKind::kStdio,
                                                                 .dropFilePath = dropFile,
                                                                 .dropFile = NodeDoorSys(caller, node),
                                                                 .consoleSocket = folder_ + "/"});
  }
  CommandResult Who() const { return RunCommand({VORN_DOOR_BINARY, "--who", folder_}); }
  // The --who line of that node, empty when it has none.
  std::string WhoLine(int node) const {
    std::istringstream lines(Who().output);
    for (std::string line; std::getline(lines, line);) {
      // The blank after the number keeps node 1 from matching a line for node 10, and the heading
      // starts with NODE, so it never matches.
      if (line.starts_with(std::to_string(node) + " ")) return line;
    }
    return {};
  }
  // Waits, keeping the caller's line read, until the node's line holds every one of `words`.
  bool WhoShows(DoorSession& door, int node, std::initializer_list<std::string> words) {
    // Each try runs --who afresh. A node without a line gives an empty string, which holds none of
    // the words, so the wait goes on until the line appears or the time runs out.
    return door.Line().PumpUntil([&] {
      const std::string line = WhoLine(node);
      for (const std::string& word : words) {
        if (line.find(word) == std::string::npos) return false;
      }
      return true;
    });
  }

  // Must stay declared before folder_: members are built in declaration order, and folder_ takes
  // its path from directory_.
  DoorDirectory directory_;
  std::string folder_;
};

TEST_F(SysopBoardTest, WhoListsThreeNodesAsTheCallersMove) {
  EXPECT_EQ(Who().output, "no calls\n") << "the folder is not there yet";
  const auto one = Call(1, "Anna Berg");
  const auto two = Call(2, "Bob Stone");
  const auto five = Call(5, "Cleo Park");
  ASSERT_TRUE(one->ReachTitle()) << one->Describe();
  ASSERT_TRUE(two->ReachMenu()) << two->Describe();
  ASSERT_TRUE(five->ReachForm()) << five->Describe();
  EXPECT_EQ(fs::status(folder_).permissions(), fs::perms::owner_all) << "made owner-only";
  for (const char* socket : {"node1", "node2", "node5"}) EXPECT_TRUE(fs::is_socket(folder_ + "/" + socket)) << socket;

  EXPECT_TRUE(WhoShows(*one, 1, {"Anna Berg", "title", "30"})) << Who().output;
  EXPECT_TRUE(WhoShows(*two, 2, {"Bob Stone", "menu"})) << Who().output;
  EXPECT_TRUE(WhoShows(*five, 5, {"Cleo Park", "form"})) << Who().output;
  const CommandResult listed = Who();
  EXPECT_EQ(listed.status, 0);
  std::istringstream lines(listed.output);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u) << listed.output;
  EXPECT_TRUE(rows[0].starts_with("NODE")) << listed.output;
  EXPECT_EQ(rows[1].find("Anna Berg"), rows[2].find("Bob Stone")) << "the columns line up:\n" << listed.output;
  EXPECT_EQ(rows[0].find("WHERE"), rows[3].find("form")) << listed.output;

  ASSERT_TRUE(one->ReachMenu()) << one->Describe();
  EXPECT_TRUE(WhoShows(*one, 1, {"menu"})) << Who().output;
  const size_t mark = two->Received();
  two->ChooseMenuItem(2);
  ASSERT_TRUE(two->ScreenFileShown("Listing.ans", mark)) << two->Describe();
  EXPECT_TRUE(WhoShows(*two, 2, {"list"})) << Who().output;

  // The line of node 5 is passed in so that the watcher's waits also keep that caller's output
  // read.
  AttachedSysop sysop(directory_.NewScratch(), std::vector<std::string>{folder_, "5"}, five->Line());
  EXPECT_TRUE(sysop.RowShows(25, "Cleo Park")) << sysop.ScreenText();
  EXPECT_TRUE(five->Line().PumpUntil([&] { return WhoLine(5).ends_with(" 1"); })) << "one watcher: " << Who().output;
  for (auto* door : {one.get(), two.get(), five.get()}) door->SignalDoor(SIGTERM);
  for (auto* door : {one.get(), two.get(), five.get()}) EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
  EXPECT_EQ(Who().output, "no calls\n");
}

TEST_F(SysopBoardTest, AKilledDoorsSocketIsSkippedThenReplaced) {
  {
    const auto killed = Call(5, "Cleo Park");
    ASSERT_TRUE(killed->ReachMenu()) << killed->Describe();
    // SIGKILL can't be caught, so the door has no chance to unlink its socket. It also leaves no
    // exit status 0 to expect, hence the poll of Running().
    killed->SignalDoor(SIGKILL);
    ASSERT_TRUE(killed->Line().PumpUntil([&] { return !killed->Running(); }));
  }
  ASSERT_TRUE(fs::is_socket(folder_ + "/node5")) << "a killed door leaves its socket";
  // With a live call on another node, the listing has to pass over node5 and still show this one;
  // an empty board would not prove that.
  const auto two = Call(2, "Bob Stone");
  ASSERT_TRUE(two->ReachMenu()) << two->Describe();
  const CommandResult listed = Who();
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.output.find("Bob Stone"), std::string::npos) << listed.output;
  EXPECT_EQ(listed.output.find("Cleo Park"), std::string::npos) << "the stale socket is skipped:\n" << listed.output;

  // Binding a Unix socket to a path that exists fails, so this call can be listed only if the
  // stale node5 file was removed first.
  const auto next = Call(5, "Dora Lee");
  ASSERT_TRUE(next->ReachMenu()) << next->Describe();
  EXPECT_TRUE(WhoShows(*next, 5, {"Dora Lee", "menu"})) << Who().output;
  for (auto* door : {two.get(), next.get()}) {
    door->ChooseMenuItem(4);
    EXPECT_EQ(door->WaitForEnd(), 0) << door->Describe();
  }
}

}  // namespace
}  // namespace vorn::e2e
