// The drop-file reader: which of seven BBS drop-file formats a path names,
// and the caller's name, connection, port, graphics and minutes from it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Text.h"

namespace vorn {

enum DropFileKind : int16_t {
  kNoDropFile = -1,
  kLocalDropFile = 0,
  kDorInfo = 1,
  kDoorSys = 2,
  kInfoBbs = 3,
  kCallInfo = 4,
  kSfDat = 5,
  kChainTxt = 6,
  kPcBoard = 7,
};

struct CallerInfo {
  Text UserName;
  Text Location;
  Text BaudText;
  Text PortText;
  Text GraphicsText;
  Text MinutesText;
};

// The kind a path (already upper-cased) names; kNoDropFile when none.
DropFileKind DropFileKindOf(TextView path);

// The fields of a drop file's contents read as the given kind (1..7).
CallerInfo ParseDropFile(DropFileKind kind, TextView contents);

// Local defaults for an empty path; nothing when the file does not exist or
// its name matches no kind.
std::optional<CallerInfo> ReadDropFile(TextView path);

}  // namespace vorn
