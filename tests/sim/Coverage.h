// The ends a call reached and the screens it showed, for the soak's closing
// table: a generator that never reaches one of them leaves it untested.
#pragma once

#include <array>
#include <cstdint>

namespace vorn::sim {

enum class CallEnd : uint8_t {
  kQuit, kReturnKey, kHangUpKey, kCarrierLoss, kTimeLimit, kInactivity, kSignal, kRefusedDropFile, kCount
};

enum class Screen : uint8_t {
  kCredits, kTitle, kMenu, kForm, kList, kInfo, kChat, kShell, kSaved, kNotSaved, kInactivityWarning,
  kLowTimeWarning, kCount
};

inline constexpr std::array<const char*, static_cast<size_t>(CallEnd::kCount)> kCallEndNames = {
    "quit from the menu", "Alt-R or Alt-X", "Alt-H", "carrier loss", "time limit", "inactivity", "signal",
    "refused drop file"};

inline constexpr std::array<const char*, static_cast<size_t>(Screen::kCount)> kScreenNames = {
    "credits", "title", "menu", "registration form", "player list", "information", "chat", "shell",
    "saved notice", "not-saved notice", "inactivity warning", "low-time warning"};

struct CallCoverage {
  CallEnd end = CallEnd::kCount;
  uint32_t screens = 0;  // a bit for each Screen shown

  void Saw(Screen screen) { screens |= 1u << static_cast<unsigned>(screen); }
  bool Shows(Screen screen) const { return (screens >> static_cast<unsigned>(screen) & 1u) != 0; }
};

}  // namespace vorn::sim
