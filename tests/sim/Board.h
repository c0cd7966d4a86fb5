// The simulated board: one door directory shared by every call, holding the
// door's screen files, PLAYERS.LST and a folder per node for drop files, and
// one clock that runs on from call to call, over midnights. It lives in the
// temporary folder TMPDIR names and is the current directory while it lives;
// PLAYERS.LST faults a call set up are undone by EndFaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Text.h"

namespace vorn::sim {

class Board {
 public:
  Board();
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  int64_t Clock() const { return clock_; }  // ticks since the board's first midnight
  void SetClock(int64_t tick) { clock_ = tick; }

  // The drop file's path for a call on `node`, written there (none: absent).
  Text PlaceDropFile(int node, const Text& name, const std::optional<Text>& bytes);

  // PLAYERS.LST's bytes, or none while something other than a file stands there.
  std::optional<Text> PlayerFile() const;
  bool RemovePlayerFile();  // false when no file stood there
  void WritePlayerFile(TextView bytes);
  void MakePlayerFileUnwritable();  // a directory in its place, the bytes kept aside
  void LimitPlayerFileGrowth(size_t bytes);  // the disk fills after that many more bytes
  void EndFaults();  // the file back as it was kept, the disk as large as before

  // The screen files' bytes by their names, for telling which screen a call shows.
  Text ScreenFile(const char* name) const;

 private:
  std::string path_;
  std::string previous_;
  int64_t clock_;
  std::optional<Text> keptAside_;
  bool limited_ = false;
};

}  // namespace vorn::sim
