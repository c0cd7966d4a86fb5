// `vornsign --board`: what passes between the board and its page over the
// live connection. To the page: the list of calls as JSON text, each call
// with its id, the name of its socket in the folder, by which the page
// picks it (a call whose drop file names no node has one too; every name
// shown as ShownForSysop shows it, escaped for JSON; the page puts them in
// with textContent alone), and the picked call's screen as a binary message
// of its 80 x 25 cells, each as its glyph (the door's CP437 table, one
// UTF-16 unit, little-endian) and its attribute, after the cursor's row and
// column. From the page: one command a message, a word and its argument:
// "pick <id>", "hot <name>" for a sysop's hot key, "type <text>" for
// characters typed (each as TypedCp437 takes it), "key <name>" for Enter,
// Backspace and Escape. The shell's key is no command: the page cannot start
// a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/attach/AttachProtocol.h"

namespace vorn {

inline constexpr uint8_t kScreenMessage = 1;  // the binary message's first byte
inline constexpr size_t kScreenMessageBytes = 3 + attach::kCellCount * 3;
inline constexpr size_t kLongestPageCommand = 1024;

// A call on the board: its socket's name in the folder, and what its door listed.
struct ListedCall {
  std::string id;
  attach::CallListing listing;
};

// The list: {"nodes":[{id, node, caller, place, left, on, idle, watchers, terminal}...],
// "picked": id, "notice": text}, calls in the order given.
std::string NodesMessage(const std::vector<ListedCall>& calls, std::string_view picked, std::string_view notice);
Text ScreenMessage(const attach::ScreenModel& screen);

struct PageCommand {
  enum class Kind { kPick, kKeys };
  Kind kind;
  std::string id;                      // kPick
  std::vector<attach::KeyMessage> keys;  // kKeys
};

// None for a command the board does not take.
std::optional<PageCommand> ParsePageCommand(std::string_view message);

// `text` as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);

}  // namespace vorn
