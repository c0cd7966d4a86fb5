// Every end of the program is thrown as ProgramEnd and caught in one place
// (the program's entry), which restores the terminals and exits with the
// status. Tests catch it to observe an end without the process exiting.
#pragma once

namespace vorn {

struct ProgramEnd {
  int status = 0;
};

[[noreturn]] inline void EndProgram(int status) { throw ProgramEnd{status}; }

}  // namespace vorn
