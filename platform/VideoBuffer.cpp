#include "platform/VideoBuffer.h"

namespace vorn {

void WriteVideo(VideoBuffer& video, std::string_view text, int row, int column, int attribute) {
  if (row < 1 || column < 1 || column > kScreenColumns) return;
  int offset = VideoBuffer::Offset(row, column);
  for (unsigned char ch : text) {
    if (offset + 1 >= kVideoBytes) return;
    video.bytes[offset] = ch;
    video.bytes[offset + 1] = static_cast<uint8_t>(attribute);
    offset += 2;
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
