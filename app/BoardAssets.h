// `vornsign --board`: the page's files (web/), built into the program by
// cmake/EmbedFiles.cmake, so the board reads nothing from disk to serve them.
#pragma once

#include <span>
#include <string_view>

namespace vorn {

struct BoardAsset {
  std::string_view path;  // as requested: "/", "/board.js", ...
  std::string_view body;
};

std::span<const BoardAsset> BoardAssets();

}  // namespace vorn
