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

// The elements of DoorSettings, each named once for every file that reads
// or writes it.
namespace setting {
inline constexpr int kDtrLowTicks = 1;        // how long a hang-up holds DTR low
inline constexpr int kLongestPause = 2;       // a screen file's pause, at most, in clock seconds
inline constexpr int kInactivityLimit = 3;    // clock seconds without a key before the hang-up
inline constexpr int kCarrierPauseTicks = 4;  // pause after the carrier-loss notice
inline constexpr int kNotFoundTicks = 5;      // pause after the data-file-not-found notice
inline constexpr int kTextBottomRow = 6;      // the caller's text area's last row on the local screen
inline constexpr int kCarrierWatch = 7;       // exactly 1: the poll watches the carrier
inline constexpr int kStatusAttribute = 8;
inline constexpr int kTimeFieldMode = 9;      // exactly 1 shows minutes; 0 also stops the time keys
inline constexpr int kShellPromptRow = 11;
inline constexpr int kReturnKeys = 12;        // exactly 1: Alt-R and Alt-X return to the BBS
inline constexpr int kLowTimeThreshold = 13;  // seconds; 0 or less: no warning
inline constexpr int kTimeKeys = 14;          // exactly 1: Alt-minus and Alt-= change the time left
inline constexpr int kSessionDone = 15;       // set at the end of a chat or shell, for the application only
inline constexpr int kChatRunning = 16;       // 1 while a chat runs, so Alt-C cannot nest
inline constexpr int kStatusShown = 17;       // non-zero draws the status rows
inline constexpr int kConnectionColumn = 18;
inline constexpr int kLocalAvatar = 19;       // non-zero: the local screen takes AVATAR codes 22 and 25
inline constexpr int kIdleRelease = 20;       // exactly 1: idle passes give up the time slice
}  // namespace setting

// The slots of DoorMessages, each named once.
namespace slot {
inline constexpr int kChatOpening = 1;
inline constexpr int kChatReminder = 2;        // local screen only
inline constexpr int kChatGreeting = 3;
inline constexpr int kChatSysopTurn = 4;
inline constexpr int kChatCallerTurn = 5;
inline constexpr int kChatClosing = 6;
inline constexpr int kInactivityWarning = 7;
inline constexpr int kInactivityHangUp = 8;
inline constexpr int kPauseOrStopPrompt = 10;  // a screen file the caller may stop or pause
inline constexpr int kPauseOnlyPrompt = 11;    // a screen file the caller may pause
inline constexpr int kPauseKey = 12;
inline constexpr int kStopKey = 13;
inline constexpr int kHangUpNotice = 14;
inline constexpr int kNoCarrierNotice = 15;
inline constexpr int kNotFoundNotice = 16;
inline constexpr int kReturningNotice = 17;
inline constexpr int kExpiryMark = 18;
inline constexpr int kTimeLimitText = 19;
inline constexpr int kStatusTitle = 24;
inline constexpr int kPausedField = 25;
inline constexpr int kShelled = 26;
inline constexpr int kShellBanner = 27;           // local screen only
inline constexpr int kBackFromShell = 28;
inline constexpr int kLowTimeWarning = 29;
inline constexpr int kUserName = 30;
inline constexpr int kLocation = 31;
inline constexpr int kConnection = 32;
inline constexpr int kPortText = 33;
inline constexpr int kEmulationText = 34;
inline constexpr int kMinutes = 35;
inline constexpr int kLocalModeConnection = 36;
inline constexpr int kMinutesUnit = 37;
}  // namespace slot

// EmulationLevel: 0 plain text, 1 ANSI, 2 AVATAR (any value above 1 is AVATAR).
enum EmulationLevel : int16_t { kPlainText = 0, kAnsi = 1, kAvatar = 2 };

// PortMode: how the caller is reached.
enum PortMode : int16_t { kLocalPort = -1, kFossilPort = 0, kUartPort = 1 };

}  // namespace vorn
