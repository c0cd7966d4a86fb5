#include "dropfile/DropFile.h"

namespace vorn {

// Local defaults only until the reader lands.
DropFileKind DropFileKindOf(TextView path) { return path.empty() ? kLocalDropFile : kNoDropFile; }

CallerInfo ParseDropFile(DropFileKind, TextView) { return {}; }

std::optional<CallerInfo> ReadDropFile(TextView path) {
  if (!path.empty()) return std::nullopt;
  return CallerInfo{"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "180"};
}

}  // namespace vorn
