// The elements of DoorSettings that the call supervision reads (and, for 15
// and 16, writes), named once for all its files.
#pragma once

namespace vorn::setting {

inline constexpr int kDtrLowTicks = 1;        // how long a hang-up holds DTR low
inline constexpr int kCarrierPauseTicks = 4;  // pause after the carrier-loss notice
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
inline constexpr int kIdleRelease = 20;       // exactly 1: idle passes give up the time slice

}  // namespace vorn::setting
