// Every end of the program is thrown as ProgramEnd and caught in one place
// (the program's entry), which restores the terminals and exits with the
// status. An end a signal asked for names the signal, so that the call it
// ends can be reported on the way. Tests catch it to observe an end without
// the process exiting.
#pragma once

#include "platform/Text.h"

namespace vorn {

struct ProgramEnd {
  int status = 0;
  TextView signal;  // "SIGTERM" or "SIGINT" when one asked for the end, else empty
};

[[noreturn]] inline void EndProgram(int status) { throw ProgramEnd{status, {}}; }

// A signal from outside asked for the end; it ends with status 0 like every end.
[[noreturn]] inline void EndProgramForSignal(TextView signal) { throw ProgramEnd{0, signal}; }

}  // namespace vorn
