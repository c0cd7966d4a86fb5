// Many doors on one machine, as a board with many nodes runs them: each node
// its own caller on a PTY and, with a console, its own console, all the
// consoles in one tmux server and all the nodes in one door directory, each
// with a drop file of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/harness/BbsHarness.h"

namespace vorn::e2e {

// The board the many-node benchmarks run: 64 nodes on one machine.
constexpr size_t kBoardNodes = 64;

class DoorNodes {
 public:
  // Node k's caller is "Caller k" with `minutes` left.
  DoorNodes(DoorDirectory& directory, ConsoleKind console, std::string minutes = "60");

  // Starts that many more doors, all at once, then brings each to its menu;
  // false when one does not get there.
  bool AddAtMenus(size_t count);
  // The nodes added from now on listen in `folder` (VORN_CONSOLE=listen:<folder>/),
  // each DOOR.SYS naming its node, for the sysop's tools to reach them all.
  void ListenIn(const std::string& folder) { socketFolder_ = folder; }
  void KeepFirst(size_t count);  // the nodes past the first `count` are ended and dropped
  DoorSession& Node(size_t index) { return *nodes_.at(index); }
  bool AllRunning();
  ProcessUse Use() const;  // of all the doors together
  pid_t TmuxPid() const { return tmux_ ? tmux_->Pid() : -1; }

 private:
  DoorDirectory& directory_;
  ConsoleKind console_;
  std::string minutes_;
  std::string socketFolder_;
  std::unique_ptr<TmuxServer> tmux_;  // dropped after the nodes, whose sessions it holds
  std::vector<std::unique_ptr<DoorSession>> nodes_;
};

}  // namespace vorn::e2e
