// The lines of a drop file's text. A line ends at CR LF, at a CR or at an
// LF, so a file written on Linux (LF) reads as one written on DOS (CR LF);
// CR LF is one end, and an empty line between two ends stays an empty line.
// A last line without an end ends at the end of the file. Nothing is trimmed.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/Text.h"

namespace vorn {

// The bytes that end a drop-file line; an LF right after a CR ends the same line.
inline constexpr TextView kDropFileLineEnds = "\r\n";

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
