// InputField: the one-line field editor of the registration form.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

// A negative maximum length is upper-case mode with the absolute length.
void InputField(DoorState& door, TextView prompt, Text& result, int16_t foreground, int16_t background,
                int16_t maximumLength);

}  // namespace vorn
