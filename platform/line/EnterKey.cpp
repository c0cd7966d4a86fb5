#include "platform/line/EnterKey.h"

namespace vorn {
namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kNul = '\0';

}  // namespace

void EnterKey::Take(TextView bytes, int64_t nowMicros, Text& keys) {
  for (const char c : bytes) {
    const bool followsCr = afterCr_;
    afterCr_ = c == kCarriageReturn;
    if (afterCr_) crAt_ = nowMicros;
    if (followsCr && (c == kLineFeed || c == kNul)) {
      if (nowMicros - crAt_ >= kEnterTailMicros) keys += c;  // a key of its own
      continue;
    }
    keys += c == kLineFeed && loneLineFeedIsEnter_ ? kCarriageReturn : c;
  }
}

}  // namespace vorn
