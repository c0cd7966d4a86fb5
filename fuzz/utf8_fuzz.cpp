// Arbitrary bytes from a UTF-8 caller through the line's UTF-8 decoder. The
// first byte says where a read cuts the rest: cut or whole, the CP437 that
// comes out is the same; one byte at most per byte in; below 128 come out
// the ASCII bytes, in their order, and besides them only letters (the base
// letter of an accented Latin letter with no CP437 form); and what comes out
// goes to the caller as UTF-8 and decodes back to itself. Read automatically
// (UTF-8 or CP437), the same holds but for the last.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/line/Utf8Charset.h"

namespace {

using vorn::Text;
using vorn::TextView;
using vorn::Utf8Reader;

void Require(bool condition) {
  if (!condition) std::abort();
}

Text DecodeInTwo(TextView first, TextView second, vorn::LineInput input = vorn::LineInput::kAsOutput) {
  Utf8Reader decoder(input);
  Text out;
  decoder.Decode(first, out);
  decoder.Decode(second, out);
  return out;
}

Text AsciiOf(TextView bytes) {
  Text ascii;
  for (const char c : bytes) {
    if (static_cast<uint8_t>(c) < 0x80) ascii += c;
  }
  return ascii;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The input's ASCII, in order, with nothing but letters put between.
bool AsciiKept(TextView in, TextView out) {
  const Text ascii = AsciiOf(in);
  size_t next = 0;
  for (const char c : AsciiOf(out)) {
    if (next < ascii.size() && c == ascii[next]) {
      ++next;
    } else if (!IsLetter(c)) {
      return false;
    }
  }
  return next == ascii.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const TextView bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (bytes.size() + 1);
  const Text whole = DecodeInTwo(bytes, {});
  Require(whole == DecodeInTwo(bytes.substr(0, cut), bytes.substr(cut)));
  Require(whole.size() <= bytes.size());
  Require(AsciiKept(bytes, whole));

  Text utf8;
  vorn::EncodeCp437AsUtf8(whole, utf8);
  Require(DecodeInTwo(utf8, {}) == whole);

  const Text automatic = DecodeInTwo(bytes, {}, vorn::LineInput::kAuto);
  Require(automatic == DecodeInTwo(bytes.substr(0, cut), bytes.substr(cut), vorn::LineInput::kAuto));
  Require(automatic.size() <= bytes.size());
  Require(AsciiKept(bytes, automatic));
  return 0;
}
