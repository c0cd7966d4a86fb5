#include "platform/posix/ShownForSysop.h"

#include <cstdint>
#include <limits>

#include "platform/line/Cp437Glyphs.h"
#include "platform/line/Utf8Decoder.h"

namespace vorn {
namespace {

constexpr char kShownForControl = '?';
constexpr TextView kCutMark = "...";

bool IsControl(char32_t character) { return character < 0x20 || (character >= 0x7F && character < 0xA0); }

}  // namespace

void AppendShown(TextView text, Text& out, size_t most) {
  Utf8Decoder decoder;
  const auto character = [&](char32_t c) {
    if (IsControl(c)) {
      out += kShownForControl;
    } else {
      out += decoder.Held();
    }
  };
  const auto cp437 = [&](TextView bytes) {
    for (const char c : bytes) AppendGlyphUtf8(static_cast<uint8_t>(c), out);
  };
  size_t at = 0;
  for (; at < text.size() && (at < most || decoder.Pending()); ++at) {
    decoder.Feed(static_cast<uint8_t>(text[at]), character, cp437);
  }
  if (decoder.Pending()) cp437(decoder.Held());
  if (at < text.size()) out += kCutMark;
}

Text ShownForSysop(TextView text) {
  Text shown;
  AppendShown(text, shown, kLongestShownName);
  return shown;
}

Text ShownWhole(TextView text) {
  Text shown;
  AppendShown(text, shown, std::numeric_limits<size_t>::max());
  return shown;
}

}  // namespace vorn
