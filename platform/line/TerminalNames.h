// What the name a caller's terminal gives itself (telnet's terminal type)
// says of its kind: BBS terminals name themselves after the ANSI they draw
// ("ansi-bbs", "pcansi"), VT-style ones after the terminal they copy
// ("xterm-256color", "vt100", "screen", "tmux"). Most names say nothing.
#pragma once

#include <optional>

#include "platform/line/VtTerminal.h"
#include "platform/Text.h"

namespace vorn {

// The kind `name` (lower case) names; none for a name that says nothing.
std::optional<LineTerminal> TerminalKindNamed(TextView name);

}  // namespace vorn
