// Arbitrary bytes read as every drop-file kind and tested as a path: no
// crash, no hang, no field taken from anywhere but the bytes given, and a
// handed-over line only with COM1 and a descriptor that is a number or none.
#include <cstddef>
#include <cstdint>

#include "dropfile/DropFile.h"

namespace {

// The longest text a table adds of its own: "9600 Baud", a saturated
// CHAIN.TXT minute count with its blank, " Baud".
constexpr size_t kLongestAddedText = 10;

void CheckFields(const vorn::CallerInfo& caller, size_t size) {
  if (!caller.Location.empty()) __builtin_trap();
  for (const vorn::Text* field : {&caller.UserName, &caller.BaudText, &caller.PortText, &caller.GraphicsText,
                                  &caller.MinutesText, &caller.NodeText}) {
    if (field->size() > size + kLongestAddedText) __builtin_trap();
  }
  if (caller.HandedLine && (caller.PortText != "1" || caller.HandedLine->descriptor < -1)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vorn::TextView bytes(reinterpret_cast<const char*>(data), size);
  for (int16_t kind = vorn::kDorInfo; kind <= vorn::kDoor32Sys; ++kind) {
    CheckFields(vorn::ParseDropFile(static_cast<vorn::DropFileKind>(kind), bytes), size);
  }
  const vorn::DropFileKind kind = vorn::DropFileKindOf(bytes);
  if (kind < vorn::kNoDropFile || kind > vorn::kDoor32Sys) __builtin_trap();
  return 0;
}
