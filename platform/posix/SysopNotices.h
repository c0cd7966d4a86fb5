// Lines for the sysop alone: why a line, a console or a file cannot be used,
// why a start was refused. They never go where the caller may read them.
// Standard error takes them when it is a file of its own, neither the
// caller's line nor a terminal or socket that standard input or output is
// (a host that runs the door on the caller's terminal gives it that as
// standard error too); otherwise the console shows them once the call has
// given it back, or, with no console, the system log keeps them.
#pragma once

#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// Standard error is a terminal or socket that standard input or output is
// too: where a host may have put the caller.
bool StandardErrorSharesAStreamOfTheCaller(Kernel& kernel);

// Standard error is the terminal of a person's shell that runs the door as a
// job in the foreground. A shell with job control gives each job a process
// group of its own in the shell's session. A host's spawn (forkpty, node-pty,
// setsid) makes the door, or a wrapper shell that runs it, the leader of the
// terminal's session, and a wrapper runs its commands in its own group: there
// the door's group is the session's.
bool StandardErrorIsAShellJobsTerminal(Kernel& kernel);

// "vornsign: <line>" on standard error, or the line alone where whoever
// reads it names the door itself (hostNamesTheDoor); shown as
// ShownForSysop.h shows outside text: none of its bytes acts on a terminal
// that shows it, now or when the file it went to is read.
void WriteNoticeToStandardError(Kernel& kernel, TextView line, bool hostNamesTheDoor);

// The line in the system log (user facility, warning), shown as ShownForSysop.h shows outside text.
void WriteNoticeToSystemLog(Kernel& kernel, TextView line);

}  // namespace vorn
