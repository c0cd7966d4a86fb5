// The caller's keys put back together: a cursor or editing key (ESC, then
// CSI or SS3 and the rest of its sequence) whose bytes came in separate
// reads reaches the door in one piece. The door takes a key's sequence only
// as far as it has come with the ESC, so a tail that could still grow into
// such a key is held back until its next byte comes or nothing has come for
// kLoneEscapeMicros; a byte that cannot go on with it lets it go at once.
// Bytes before the tail, and a sequence that arrives whole, pass as they
// came. Each Enter is one CR by then (EnterKey). Innermost on the line, on
// the door's bytes; pure, told the time.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/Text.h"
#include "platform/line/EnterKey.h"

namespace vorn {

// How long an ESC, or a key's sequence begun, waits for its next byte, on
// the caller's line and on the sysop's console alike.
inline constexpr int64_t kLoneEscapeMicros = 50'000;

class KeyAssembly {
 public:
  // Bytes that came at `nowMicros`: what may reach the door now is appended to `ready`.
  void Take(TextView bytes, int64_t nowMicros, Text& ready);
  // A held tail whose wait is over, appended to `ready`.
  void ReleaseDue(int64_t nowMicros, Text& ready);
  // When the held tail's wait is over; none when nothing is held.
  std::optional<int64_t> Deadline() const;
  size_t Held() const { return held_.size(); }
  // Drops the held tail; what a CR left pending stays, for its late LF.
  void Clear() { held_.clear(); }
  void SetLoneLineFeedIsEnter(bool isEnter) { enter_.SetLoneLineFeedIsEnter(isEnter); }

 private:
  void Release(Text& ready);

  EnterKey enter_;
  Text entered_;  // the bytes of one Take with each Enter one CR
  Text held_;     // ESC and what followed it so far
  int64_t lastByteAt_ = 0;
};

}  // namespace vorn
