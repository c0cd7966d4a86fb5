/*
 * Splits the contents once into views, not copies, so the contents must outlive the object.
 */
#include "dropfile/DropFileLines.h"

namespace vorn {

DropFileLines::DropFileLines(TextView contents, size_t count) {
  size_t start = 0;
  while (lines_.size() < count && start < contents.size()) {
    const size_t end = contents.find_first_of(kDropFileLineEnds, start);
    if (end == TextView::npos) {
      lines_.push_back(contents.substr(start));
      break;
    }
    lines_.push_back(contents.substr(start, end - start));
    start = end + 1;
    if (contents[end] == '\r' && start < contents.size() && contents[start] == '\n') ++start;
  }
}

std::optional<TextView> DropFileLines::Line(size_t number) const {
  // Refusing 0 here keeps number - 1 from wrapping below.
  if (number < 1 || number > lines_.size()) return std::nullopt;
  return lines_[number - 1];
}

}  // namespace vorn
