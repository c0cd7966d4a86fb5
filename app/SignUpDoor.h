// The sign-up door's program: start-up, the credit and title screens and the
// main menu. Returns the exit status; every end of a call arrives here.
#pragma once

#include "platform/Machine.h"
#include "platform/Text.h"

namespace vorn {

// The command tail: the words after the program name joined by single
// blanks, leading blanks removed, a-z upper-cased.
Text DropFilePath(int argc, const char* const* argv);

int RunSignUpDoor(Machine& machine, TextView dropFilePath);

}  // namespace vorn
