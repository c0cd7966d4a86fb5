// Lines for the sysop alone: why a line, a console or a file cannot be used,
// why a start was refused. They never go where the caller may read them.
// Standard error takes them when it is a file of its own, neither the
// caller's line nor a terminal or socket that standard input or output is
// (a host that runs the door on the caller's terminal gives it that as
// standard error too); otherwise the console shows them once the call has
// given it back, or, with no console, the system log keeps them.
#pragma once

#include "platform/Text.h"

namespace vorn {

// Standard error is a terminal or socket that standard input or output is
// too: where a host may have put the caller.
bool StandardErrorSharesAStreamOfTheCaller();

// "vornsign: <line>" on standard error, or the line alone where whoever
// reads it names the door itself (hostNamesTheDoor); a terminal gets the
// line's bytes as CP437 glyphs, so that none of them acts as a control.
void WriteNoticeToStandardError(TextView line, bool hostNamesTheDoor);

// The line in the system log (user facility, warning), control bytes shown as '?'.
void WriteNoticeToSystemLog(TextView line);

}  // namespace vorn
