// The two tables that configure the door library, indexed from 1 as the
// design numbers them: DoorSettings (20 16-bit integers) and DoorMessages
// (37 byte texts). The application fills its own copy; InitDoor copies them.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Text.h"

namespace vorn {

inline constexpr int kSettingCount = 20;
inline constexpr int kMessageCount = 37;

class DoorSettings {
 public:
  int16_t& operator[](int element) { return values_.at(element); }
  int16_t operator[](int element) const { return values_.at(element); }

 private:
  std::array<int16_t, kSettingCount + 1> values_{};  // element 0 unused
};

class DoorMessages {
 public:
  Text& operator[](int slot) { return texts_.at(slot); }
  const Text& operator[](int slot) const { return texts_.at(slot); }

 private:
  std::array<Text, kMessageCount + 1> texts_{};  // slot 0 unused
};

// EmulationLevel: 0 plain text, 1 ANSI, 2 AVATAR (any value above 1 is AVATAR).
enum EmulationLevel : int16_t { kPlainText = 0, kAnsi = 1, kAvatar = 2 };

// PortMode: how the caller is reached.
enum PortMode : int16_t { kLocalPort = -1, kFossilPort = 0, kUartPort = 1 };

}  // namespace vorn
