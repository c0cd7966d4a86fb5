/*
 * Walks the bytes a call added to PLAYERS.LST line by line, and spells raw bytes as printable text
 * for the failure messages.
 */
#include "tests/sim/PlayerEntries.h"

#include <algorithm>

namespace vorn::sim {

std::string Shown(TextView bytes) {
  std::string shown;
  // Unsigned, or a byte from 0x80 up could give a negative index into kHex.
  for (unsigned char c : bytes.substr(0, 160)) {
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static const char* kHex = "0123456789abcdef";
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    }
  }
  return shown;
}

bool IsWholeEntries(TextView added, size_t& entries, std::string& why) {
  entries = 0;
  size_t lines = 0;
  while (!added.empty()) {
    // A lone CR or LF ends no line; it stays inside one and is refused below as a control code.
    const size_t end = added.find("\r\n");
    if (end == TextView::npos) {
      why = "a cut line: " + Shown(added);
      return false;
    }
    const TextView line = added.substr(0, end);
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
      why = "a control code in " + Shown(line);
      return false;
    }
    added.remove_prefix(end + 2);
    ++lines;
  }
  // Six lines make two entries, four are refused with `entries` still 0, and no added bytes pass
  // as 0 entries.
  if (lines % 3 != 0) {
    why = std::to_string(lines) + " lines, not whole entries";
    return false;
  }
  entries = lines / 3;
  return true;
}

}  // namespace vorn::sim
