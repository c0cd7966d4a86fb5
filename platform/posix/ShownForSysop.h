// Outside text for the sysop's eyes: on a terminal, in the call log, in the
// system log, on standard error. It may come from a drop file or a command
// line (CP437), from a file name (bytes, mostly UTF-8) or from a door's
// answer, and none of its bytes may act on the sysop's terminal (an ESC, a
// C1 control) or split a log's fields or lines (a tab, an LF). So a
// well-formed UTF-8 character is kept as it is, a control character (C0,
// DEL, or C1 in UTF-8) shows as '?', and every other byte is taken as CP437
// and shows as its glyph in UTF-8.
#pragma once

#include <cstddef>

#include "platform/Text.h"

namespace vorn {

// The most shown of a name or a node: a drop file's line may be kilobytes
// long, and the sysop's line and log are for reading.
inline constexpr size_t kLongestShownName = 80;

// `text` shown as above, appended to out; a text longer than `most` bytes
// shows its first `most` (and the rest of a character they cut) and "...".
void AppendShown(TextView text, Text& out, size_t most);

// A name or a node: its first kLongestShownName bytes.
Text ShownForSysop(TextView text);

// A whole line: a path, a notice, a door's answer.
Text ShownWhole(TextView text);

}  // namespace vorn
