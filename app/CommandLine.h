// The program's own options, answered before any drop file is looked at:
// "--help" and "--version" alone on the command line print their text and
// end the program with status 0. Upper-cased, neither word holds any
// drop-file name, so no BBS can mean a drop file by them.
#pragma once

#include <optional>

#include "platform/Text.h"

namespace vorn {

// The text to print for an option; nothing when the command line is a
// drop-file path. `environment` is --help's part on the settings the
// machine reads from the environment.
std::optional<Text> OptionAnswer(int argc, const char* const* argv, TextView environment);

// Why a drop-file path that may well exist is refused.
Text TooLongPathReason();

}  // namespace vorn
