// What the layers of a caller's line learned of the caller's terminal, as
// they report it to the line's stack (LineLayers): the probe's answers, and
// what the line's protocol was told (telnet's terminal type and window
// size). The stack settles its layers on it; the door never sees it.
#pragma once

#include <optional>

#include "platform/Text.h"

namespace vorn {

struct CursorReport {
  int row = 0;
  int column = 0;
};

// The probe's cursor-position reports, in the order the request asks them.
struct ProbeFindings {
  std::optional<CursorReport> afterGlyph;
  std::optional<CursorReport> afterFormFeed;
  std::optional<CursorReport> corner;
  bool Complete() const { return corner.has_value(); }
};

struct LineReport {
  ProbeFindings probe;
  Text terminalType;                   // as the terminal names itself, lower case; empty when untold
  std::optional<CursorReport> window;  // the window's size, as its far corner
};

}  // namespace vorn
