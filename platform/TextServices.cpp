#include "platform/TextServices.h"

#include <algorithm>
#include <limits>
#include <string>

namespace vorn {

Text AsciiUpperCased(TextView text) {
  Text upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

int16_t CharAt(TextView text, int16_t position) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) return -1;
  return static_cast<unsigned char>(text[position - 1]);
}

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The number both readers see: its low 32 bits as a 32-bit register holds
// them, and its size, held at a cap far past 32 bits once it grows beyond.
struct ScannedNumber {
  uint32_t low = 0;
  uint64_t magnitude = 0;
  bool negative = false;

  void Push(uint32_t base, int digit) {
    constexpr uint64_t kMagnitudeCap = uint64_t{1} << 40;  // times 16 still fits
    low = low * base + static_cast<uint32_t>(digit);
    magnitude = std::min(magnitude * base + static_cast<uint64_t>(digit), kMagnitudeCap);
  }
};

ScannedNumber ScanNumber(TextView text) {
  ScannedNumber number;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && text[i] == '&') {
    if (text.size() - i < 3) return number;  // fewer than two characters after "&"
    // Every character after "&H" counts as a digit; a non-hex character ends
    // the number, a choice no caller depends on.
    for (i += 2; i < text.size() && HexDigitValue(text[i]) >= 0; ++i) number.Push(16, HexDigitValue(text[i]));
    return number;
  }
  if (i < text.size() && text[i] == '-') {
    number.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) number.Push(10, text[i] - '0');
  return number;
}

}  // namespace

int32_t ParseNumber(TextView text) {
  const ScannedNumber number = ScanNumber(text);
  // Unsigned, so that overflow and negation wrap as the 32-bit register did.
  return static_cast<int32_t>(number.negative ? 0u - number.low : number.low);
}

int32_t ParseNumberSaturated(TextView text) {
  const ScannedNumber number = ScanNumber(text);
  const int64_t value = static_cast<int64_t>(number.magnitude);
  return SaturatedInt32(number.negative ? -value : value);
}

int32_t SaturatedInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

Text NumText(int16_t n) { return std::to_string(n); }

Text ProperName(TextView text) {
  Text name(text);
  for (char& c : name) c = AsciiLower(c);
  if (!name.empty()) name[0] = AsciiUpper(name[0]);
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '\'' || name[i] == ' ' || name[i] == '-' || name[i] == '.') name[i + 1] = AsciiUpper(name[i + 1]);
  }
  return name;
}

}  // namespace vorn
