/*
 * Runs a growing set of door sessions against one door directory, each with a drop file in its own
 * NODE folder. Sessions are appended to one vector, so a node's index gives its folder and its
 * caller's name, and the resource figures are summed over the sessions still in it.
 */
#include "tests/e2e/harness/BbsNodes.h"

namespace vorn::e2e {

DoorNodes::DoorNodes(DoorDirectory& directory, ConsoleKind console, std::string minutes)
    : directory_(directory), console_(console), minutes_(std::move(minutes)) {
  if (console_ == ConsoleKind::kTmux) tmux_ = std::make_unique<TmuxServer>(directory_.NewScratch());
}

bool DoorNodes::AddAtMenus(size_t count) {
  const size_t first = nodes_.size();
  for (size_t i = 0; i < count; ++i) {
    const std::string node = std::to_string(nodes_.size());
    DoorOptions options{console_, "NODE" + node + "/DOOR.SYS", DoorSys("Caller " + node, minutes_)};
    options.tmux = tmux_.get();
    if (!socketFolder_.empty()) {
      // The size is still this node's own index here, so the node in folder NODE0 gets number 1.
      options.dropFile = NodeDoorSys("Caller " + node, static_cast<int>(nodes_.size()) + 1);
      options.consoleSocket = socketFolder_ + "/";
    }
    nodes_.push_back(std::make_unique<DoorSession>(directory_, options));
  }
  for (size_t k = first; k < nodes_.size(); ++k) {
    if (!nodes_[k]->ReachMenu()) return false;
  }
  return true;
}

void DoorNodes::KeepFirst(size_t count) {
  // Only ever shrinks: growing would append null sessions, which AllRunning and Use dereference.
  if (count < nodes_.size()) nodes_.resize(count);
}

bool DoorNodes::AllRunning() {
  for (const auto& node : nodes_) {
    if (!node->Running()) return false;
  }
  return true;
}

ProcessUse DoorNodes::Use() const {
  ProcessUse total;
  for (const auto& node : nodes_) total += UseOf(node->DoorPid());
  return total;
}

}  // namespace vorn::e2e
