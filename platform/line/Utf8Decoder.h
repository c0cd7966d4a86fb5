// The one UTF-8 decoder, for the caller's line and the sysop's console
// keys alike: bytes in one at a time, well-formed characters and the bytes
// that form none out. Well-formed is strict: no overlong form (an overlong
// ESC or CR would be a control code), no surrogate, nothing past U+10FFFF,
// no stray continuation byte; a sequence cut short ends as malformed at the
// byte that cuts it, and that byte starts afresh. A sequence split across
// reads is finished by the next.
#pragma once

#include <cstdint>

#include "platform/Text.h"

namespace vorn {

class Utf8Decoder {
 public:
  // One byte. onCharacter(codePoint) for a character it completes (an ASCII
  // byte is one), onMalformed(bytes) for bytes that form no character.
  template <typename OnCharacter, typename OnMalformed>
  void Feed(uint8_t byte, OnCharacter&& onCharacter, OnMalformed&& onMalformed);

  // Whether a sequence is open, waiting for its continuation bytes.
  bool Pending() const { return remaining_ > 0; }
  // The bytes of the character just completed, or of the sequence so far.
  TextView Held() const { return TextView(held_, heldCount_); }

 private:
  enum class Step : uint8_t { kTaken, kCompleted, kMalformedBefore, kMalformed };
  Step Take(uint8_t byte);
  bool Start(uint8_t lead);

  char held_[4] = {};
  uint8_t heldCount_ = 0;
  uint8_t remaining_ = 0;       // continuation bytes still to come
  uint8_t secondLow_ = 0x80;    // the range the second byte must lie in
  uint8_t secondHigh_ = 0xBF;
  char32_t codePoint_ = 0;
};

// After kMalformedBefore the bytes held before this one are malformed and
// the byte is fed again, now with nothing open.
template <typename OnCharacter, typename OnMalformed>
void Utf8Decoder::Feed(uint8_t byte, OnCharacter&& onCharacter, OnMalformed&& onMalformed) {
  Step step = Take(byte);
  if (step == Step::kMalformedBefore) {
    onMalformed(Held());
    heldCount_ = 0;
    step = Take(byte);
  }
  if (step == Step::kCompleted) onCharacter(codePoint_);
  if (step == Step::kMalformed) onMalformed(Held());
}

}  // namespace vorn
