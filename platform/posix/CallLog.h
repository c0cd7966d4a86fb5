// platform/posix/: the real machine on Linux, the interface of its views of
// the call, and its plain services (settings, signals, tick clock, terminal
// modes, call log, error lines, the sysop's notices).
//
// How a call ended, written for the sysop: the one line the console shows
// once it is given back, and the call log (VORN_LOG) with one line per end
// and one per registration.
// Both are UTF-8 for the sysop's terminal and tools, every outside text in
// them shown as ShownForSysop.h shows it.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

// "Call of Anna Berg on node 4 ended after 12 minutes: Hanging Up...", the
// node left out when the drop file names none; no line end.
Text ConsoleCallEndLine(const CallEndReport& report);

// Five fields separated by tabs, ended by LF: the local time, the node, the
// caller, how the call ended and the minutes used; an empty field is empty.
Text CallLogLine(Kernel& kernel, const CallEndReport& report, std::time_t at);

// Why the log at path is not to be written: a symbolic link in its place, or
// a file or folder on the way that another user could swap (PathSafety.h),
// which could turn the door's append into one to a file of the door's
// user's choosing. Nothing when it may be.
std::optional<std::string> CallLogRefusal(Kernel& kernel, const std::string& path);

// Six fields separated by tabs, ended by LF: the local time, the node,
// "Registered" and the three texts; an empty field is empty.
Text RegistrationLogLine(Kernel& kernel, const RegistrationReport& report, std::time_t at);

// Appends the report's line to the log at path (created when absent) in one
// locked write, as the player list is appended to, to the file the walk
// checked and opened (PathSafety.h). False when it could not be written or
// is refused, and then, when refused, why in `refusal`; the call goes on as
// if nothing had been asked.
bool AppendCallLog(Kernel& kernel, const std::string& path, const CallEndReport& report, std::string& refusal);
bool AppendRegistrationLog(Kernel& kernel, const std::string& path, const RegistrationReport& report,
                           std::string& refusal);

}  // namespace vorn
