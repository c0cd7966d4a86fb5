// Many nodes of a BBS registering into one PLAYERS.LST at once: 32 door
// processes, each on its own simulated line, register 20 players each. Every
// entry must arrive whole, unmixed with another node's, and none be lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <vector>

#include "app/PlayerList.h"
#include "platform/kernel/LinuxKernel.h"
#include "tests/unit/DoorHarness.h"
#include "tests/unit/FileBytes.h"
#include "tests/unit/TempDoorDirectory.h"

namespace vorn {
namespace {

using testing::DoorHarness;
using testing::EndOf;
using testing::FileBytes;
using testing::TempDoorDirectory;

constexpr int kNodes = 32;
constexpr int kEntriesPerNode = 20;

// The three texts node n types for its i-th player; they name each other.
std::array<Text, 3> TypedTexts(int node, int i) {
  const Text tag = std::to_string(node) + "-" + std::to_string(i);
  return {"Node " + tag + " player xx", "Alias " + tag, "Town " + tag};
}

// One door process: registers its players, then reports by its exit status.
[[noreturn]] void RunNode(int node, int startGate) {
  char go;
  [[maybe_unused]] const ssize_t opened = ::read(startGate, &go, 1);  // returns at the gate's close
  DoorHarness door;
  bool ok = !door.Start().has_value();
  for (int i = 0; ok && i < kEntriesPerNode; ++i) {
    const auto texts = TypedTexts(node, i);
    door.sim.OnIdle([typed = texts[0] + "\r" + texts[1] + "\r" + texts[2] + "\r"](SimMachine& sim) {
      sim.CallerSends(typed);
    });
    ok = !EndOf([&] { RegisterPlayer(door.door); }).has_value();
  }
  ::_exit(ok ? 0 : 1);
}

std::vector<Text> FileLines(const char* name) {
  const Text bytes = FileBytes(name);
  std::vector<Text> lines;
  for (size_t start = 0, end; (end = bytes.find("\r\n", start)) != Text::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  EXPECT_TRUE(bytes.empty() || bytes.ends_with("\r\n")) << "the file ends inside a line";
  return lines;
}

TEST(PlayerAppendConcurrency, ThirtyTwoNodesLoseAndMixNoEntry) {
  TempDoorDirectory dir;
  Text why;
  ASSERT_TRUE(EnsurePlayerFile(RealKernel(), why)) << why;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(gate[1]);
      RunNode(node, gate[0]);
    }
    nodes.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // all nodes start together
  for (const pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const std::vector<Text> lines = FileLines("PLAYERS.LST");
  ASSERT_EQ(lines.size(), 3u * kNodes * kEntriesPerNode);
  std::set<std::pair<int, int>> seen;
  for (size_t k = 0; k < lines.size(); k += 3) {
    int node = -1, i = -1;
    std::istringstream(lines[k].substr(5)) >> node;
    std::istringstream(lines[k].substr(lines[k].find('-') + 1)) >> i;
    const auto texts = TypedTexts(node, i);
    EXPECT_EQ((std::array<Text, 3>{lines[k], lines[k + 1], lines[k + 2]}), texts) << "entry at line " << k + 1;
    seen.insert({node, i});
  }
  EXPECT_EQ(seen.size(), static_cast<size_t>(kNodes * kEntriesPerNode));
}

}  // namespace
}  // namespace vorn
