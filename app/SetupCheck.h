// `vornsign --check [<folder>]`, run in the door's folder (or naming it):
// one line for each thing a sysop setting the door up gets wrong, "ok" or
// "FAIL" first: the five screen files found (with the names they have on
// disk), PLAYERS.LST writable by whoever runs the check, the folder and
// PLAYERS.LST changeable by no other user, the console socket's folder
// usable, and every VORN_ variable of the environment understood.
#pragma once

#include <string>

namespace vorn {

// The exit status: 0 when every line is "ok", 1 otherwise.
int RunSetupCheck(const std::string& folder);

}  // namespace vorn
