#include "door/terminal/InputField.h"

#include "door/terminal/KeyInput.h"

namespace vorn {

// Minimal field until the full input part lands.
void InputField(DoorState& door, TextView, Text& result, int16_t, int16_t, int16_t) {
  result.clear();
  for (Key key = WaitKey(door); key[0] != '\r'; key = WaitKey(door)) result += key[0];
}

}  // namespace vorn
