#include "platform/TextServices.h"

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

}  // namespace

int32_t ParseNumber(TextView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  uint32_t value = 0;  // unsigned so that overflow wraps as the 32-bit register did
  if (i < text.size() && text[i] == '&') {
    if (text.size() - i < 3) return 0;  // fewer than two characters after "&"
    // Every character after "&H" counts as a digit; a non-hex character ends
    // the number, a choice no caller depends on.
    for (i += 2; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) break;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
  }
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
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
