// The drop-file error, shown before the library starts and before any caller
// is known: on the configured console, else on standard error. Never on
// standard output, which with the default line is the caller's connection.
// The console gets the screen cleared; a terminal gets the line's bytes as
// CP437 glyphs, so no byte of it acts as a control.
#pragma once

#include <optional>
#include <string>

#include "platform/Text.h"

namespace vorn {

void ShowErrorLineOn(const std::optional<std::string>& consolePath, TextView line);

}  // namespace vorn
