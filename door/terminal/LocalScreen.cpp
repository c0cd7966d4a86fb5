#include "door/terminal/LocalScreen.h"

namespace vorn {

// Placeholder: printable characters, CR and LF only, until the full emulator lands.
void LocalScreen::InitEmulator(int16_t localAvatar, int16_t textBottomRow) {
  localAvatar_ = localAvatar;
  textBottomRow_ = textBottomRow;
  currentAttribute_ = 7;
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void LocalScreen::EmulateChar(uint8_t code) {
  if (code == 13) {
    cursorColumn_ = 1;
    return;
  }
  if (code == 10) {
    if (cursorRow_ < 23) ++cursorRow_;
    return;
  }
  const int offset = VideoBuffer::Offset(cursorRow_, cursorColumn_);
  video_.bytes[offset] = code;
  video_.bytes[offset + 1] = static_cast<uint8_t>(currentAttribute_);
  if (++cursorColumn_ > 80) {
    cursorColumn_ = 1;
    if (cursorRow_ < 23) ++cursorRow_;
  }
}

void LocalScreen::EmulateText(TextView text) {
  for (unsigned char c : text) EmulateChar(c);
}

}  // namespace vorn
