// Arbitrary bytes through the local screen emulator, with local AVATAR off
// in the whole text window, then on in the whole window or (for inputs with
// an odd first byte) in a smaller one: after every byte the
// cursor is inside the window, and no cell outside the window changes. The
// cell buffer lives alone on the heap, so a write past either end of it is
// caught by the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "door/terminal/LocalScreen.h"

namespace {

constexpr uint8_t kOutside = '#';
constexpr uint8_t kOutsideAttribute = 0x4F;

struct Window {
  int16_t left, top, right, bottom;
  bool Contains(int row, int column) const { return row >= top && row <= bottom && column >= left && column <= right; }
};

constexpr Window kTextWindow{1, 1, vorn::kScreenColumns, vorn::kTextWindowLastRow};
constexpr Window kSmallWindow{5, 3, 60, 20};

void MarkOutside(vorn::VideoBuffer& video, const Window& window) {
  for (int row = 1; row <= vorn::kScreenRows; ++row) {
    for (int column = 1; column <= vorn::kScreenColumns; ++column) {
      const int offset = vorn::VideoBuffer::Offset(row, column);
      const bool inside = window.Contains(row, column);
      video.bytes[offset] = inside ? '.' : kOutside;
      video.bytes[offset + 1] = inside ? 7 : kOutsideAttribute;
    }
  }
}

void CheckOutsideUntouched(const vorn::VideoBuffer& video, const Window& window) {
  for (int row = 1; row <= vorn::kScreenRows; ++row) {
    for (int column = 1; column <= vorn::kScreenColumns; ++column) {
      if (window.Contains(row, column)) continue;
      if (video.CharAt(row, column) != kOutside || video.AttrAt(row, column) != kOutsideAttribute) __builtin_trap();
    }
  }
}

void Run(const uint8_t* data, size_t size, int16_t localAvatar, const Window& window) {
  auto video = std::make_unique<vorn::VideoBuffer>();
  MarkOutside(*video, window);
  vorn::LocalScreen screen(*video);
  screen.InitEmulator(localAvatar, vorn::kTextWindowLastRow);
  screen.SetWindow(window.left, window.top, window.right, window.bottom);
  for (size_t i = 0; i < size; ++i) {
    screen.EmulateChar(data[i]);
    if (!window.Contains(screen.CursorRow(), screen.CursorColumn())) __builtin_trap();
    if (screen.CurrentAttribute() < 0 || screen.CurrentAttribute() > 255) __builtin_trap();
  }
  CheckOutsideUntouched(*video, window);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run(data, size, 0, kTextWindow);
  Run(data, size, 1, size > 0 && (data[0] & 1) != 0 ? kSmallWindow : kTextWindow);
  return 0;
}
