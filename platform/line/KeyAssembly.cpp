#include "platform/line/KeyAssembly.h"

namespace vorn {
namespace {

constexpr char kEscape = '\x1b';
// ESC and at most this many bytes of its sequence, as far as the door reads one.
constexpr size_t kLongestKeyTail = 1 + 16;

bool IsParameterByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

// Whether `tail` (ESC and what followed it, no other ESC) could still grow
// into a key's sequence: ESC; ESC O awaiting its one letter; ESC [ and
// parameter bytes awaiting the final byte, a second '[' first included (the
// Linux console's F1 to F5 are ESC [ [ A to E).
bool CouldGrowIntoKey(TextView tail) {
  if (tail.size() == 1) return true;
  if (tail.size() > kLongestKeyTail) return false;
  if (tail[1] == 'O') return tail.size() == 2;
  if (tail[1] != '[') return false;
  for (size_t at = 2; at < tail.size(); ++at) {
    const auto byte = static_cast<uint8_t>(tail[at]);
    const bool secondBracket = at == 2 && byte == '[';
    if (!secondBracket && !IsParameterByte(byte)) return false;
  }
  return true;
}

}  // namespace

// Only the last ESC can begin a tail that is still open: every sequence
// before it was ended by that ESC, if not sooner.
void KeyAssembly::Take(TextView received, int64_t nowMicros, Text& ready) {
  entered_.clear();
  enter_.Take(received, nowMicros, entered_);
  TextView bytes = entered_;
  if (bytes.empty()) return;  // nothing, or only the tail of an Enter
  const size_t escape = bytes.rfind(kEscape);
  if (escape != TextView::npos) {
    Release(ready);
    ready.append(bytes.substr(0, escape));
    bytes.remove_prefix(escape);
  } else if (held_.empty()) {
    ready.append(bytes);
    return;
  }
  held_.append(bytes);
  lastByteAt_ = nowMicros;
  if (!CouldGrowIntoKey(held_)) Release(ready);
}

// The wait runs from the tail's last byte: on a slow serial line one key's
// bytes come tens of milliseconds apart.
void KeyAssembly::ReleaseDue(int64_t nowMicros, Text& ready) {
  if (!held_.empty() && nowMicros - lastByteAt_ >= kLoneEscapeMicros) Release(ready);
}

std::optional<int64_t> KeyAssembly::Deadline() const {
  if (held_.empty()) return std::nullopt;
  return lastByteAt_ + kLoneEscapeMicros;
}

void KeyAssembly::Release(Text& ready) {
  ready.append(held_);
  held_.clear();
}

}  // namespace vorn
