/*
 * Writes characters and attributes straight into the page's cell bytes, with rows and columns
 * counted from 1 and everything outside the page left out.
 */
#include "platform/VideoBuffer.h"

#include <algorithm>

namespace vorn {

void WriteVideo(VideoBuffer& video, std::string_view text, int row, int column, int attribute) {
  if (row < 1 || column < 1 || column > kScreenColumns) return;
  const int offset = VideoBuffer::Offset(row, column);
  if (offset >= kVideoBytes) return;
  // Cells left on the page: from row 25, column 79 the offset is 3996, so (4000 - 3996) / 2 leaves
  // room for 2 characters.
  const size_t count = std::min<size_t>(text.size(), (kVideoBytes - offset) / 2);
  uint8_t* const cells = video.bytes.data() + offset;
  for (size_t i = 0; i < count; ++i) {
    cells[2 * i] = static_cast<uint8_t>(text[i]);
    cells[2 * i + 1] = static_cast<uint8_t>(attribute);
  }
}

void BlankRows(VideoBuffer& video, int first, int last, uint8_t attribute) {
  for (int row = first < 1 ? 1 : first; row <= last && row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const int offset = VideoBuffer::Offset(row, column);
      video.bytes[offset] = ' ';
      video.bytes[offset + 1] = attribute;
    }
  }
}

}  // namespace vorn
