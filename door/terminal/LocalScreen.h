// The local screen emulator: a pure state machine over the 80 x 25 cell
// buffer. Bytes in, cells out; it does no I/O, reads no clock and knows
// nothing of the serial line or the status rows below its window.
#pragma once

#include <cstdint>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"

namespace vorn {

class LocalScreen {
 public:
  explicit LocalScreen(VideoBuffer& video) : video_(video) {}

  // InitEmulator: attribute 7, parser reset, colour map, window 1..80 x 1..23.
  void InitEmulator(int16_t localAvatar, int16_t textBottomRow);

  void EmulateChar(uint8_t code);
  void EmulateText(TextView text);  // EmulateChar of every byte, first to last

  int16_t CurrentAttribute() const { return currentAttribute_; }
  int16_t CursorRow() const { return cursorRow_; }
  int16_t CursorColumn() const { return cursorColumn_; }

 private:
  VideoBuffer& video_;
  int16_t localAvatar_ = 0;
  int16_t textBottomRow_ = 23;
  int16_t currentAttribute_ = 7;
  int16_t cursorRow_ = 1;
  int16_t cursorColumn_ = 1;
};

}  // namespace vorn
