// Arbitrary bytes from the door through the VT terminal layer, and from a
// caller back. The first byte says where a write cuts the rest: cut or
// whole, what goes out is the same; it grows by a bounded factor; and none
// of what a VT terminal would take otherwise than a BBS terminal goes out
// raw: no FF, TAB, DEL or other C0 code but BEL, BS, LF, CR and ESC, and no
// ESC [ M. Keys pass as they are, and what a raw line's Enter makes of them
// at one moment holds no LF: each is Enter or the tail of one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/EnterKey.h"
#include "platform/line/VtTerminal.h"

namespace {

using vorn::Text;
using vorn::TextView;
using vorn::VtTerminal;

// The most one input byte becomes: a FF's colours, clear and home.
constexpr size_t kMostGrowth = 24;
constexpr size_t kHeldAtMost = 64;  // a sequence held back, let out whole

void Require(bool condition) {
  if (!condition) std::abort();
}

Text EncodeInTwo(TextView first, TextView second) {
  VtTerminal layer;
  Text out;
  layer.Encode(first, out);
  layer.Encode(second, out);
  return out;
}

bool SentRaw(uint8_t byte) {
  return byte < 0x20 && byte != 7 && byte != 8 && byte != 10 && byte != 13 && byte != 27;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TextView bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (bytes.size() + 1);
  const Text whole = EncodeInTwo(bytes, {});
  Require(whole == EncodeInTwo(bytes.substr(0, cut), bytes.substr(cut)));
  Require(whole.size() <= bytes.size() * kMostGrowth + kHeldAtMost);
  for (const char c : whole) Require(!SentRaw(static_cast<uint8_t>(c)) && static_cast<uint8_t>(c) != 0x7F);
  Require(whole.find("\x1b[M") == Text::npos);

  Text keys, replies;
  VtTerminal().Decode(bytes, keys, replies);
  Require(keys == bytes && replies.empty());
  vorn::EnterKey enter;
  enter.SetLoneLineFeedIsEnter(true);
  Text entered;
  enter.Take(keys, 0, entered);
  Require(entered.find('\n') == Text::npos && entered.size() <= keys.size());
  return 0;
}
