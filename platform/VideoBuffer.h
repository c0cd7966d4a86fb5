// The 80 x 25 text page: two bytes a cell, character first, attribute second,
// laid out row after row like the PC's colour text buffer. The local screen
// emulator and the status rows write into it; the console renderer shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vorn {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kRowBytes = kScreenColumns * 2;
inline constexpr int kVideoBytes = kRowBytes * kScreenRows;

struct VideoBuffer {
  std::array<uint8_t, kVideoBytes> bytes{};

  static constexpr int Offset(int row, int column) {  // 1-based row and column
    return (row - 1) * kRowBytes + (column - 1) * 2;
  }
  uint8_t CharAt(int row, int column) const { return bytes[Offset(row, column)]; }
  uint8_t AttrAt(int row, int column) const { return bytes[Offset(row, column) + 1]; }
};

// WriteVideo: the text's bytes into consecutive cells from (row, column) on,
// going on at column 1 of the next row; nothing past the last cell is written.
void WriteVideo(VideoBuffer& video, std::string_view text, int row, int column, int attribute);

// Blanks rows first..last, all 80 columns, in the given attribute.
void BlankRows(VideoBuffer& video, int first, int last, uint8_t attribute);

}  // namespace vorn
