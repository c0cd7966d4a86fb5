// The lines of a drop file's text. A line ends at a CR; an LF right after
// the CR is consumed with it, while an LF on its own is part of the line. A
// last line without a CR ends at the end of the file. Nothing is trimmed.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Text.h"

namespace vorn {

class DropFileLines {
 public:
  // Splits off at most `count` lines; the rest of the contents is not looked at.
  DropFileLines(TextView contents, size_t count);

  // Line 1..count as found, or nothing when the file ended before it.
  std::optional<TextView> Line(size_t number) const;

 private:
  std::vector<TextView> lines_;
};

}  // namespace vorn
