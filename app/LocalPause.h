// The door's fixed pauses (after the credit screen and the registration
// confirmation), which a key on the local keyboard ends early.
#pragma once

#include <cstdint>

#include "door/core/DoorState.h"

namespace vorn {

inline constexpr int16_t kTwoSecondsInTicks = 36;

// Sleeps until its end or a local key; the local key that ends the pause is
// dropped so that it does not act on the next screen. The caller's keys stay
// waiting and do not wake it.
void PauseUnlessLocalKey(DoorState& door, int16_t ticks);

}  // namespace vorn
