// The local screen emulator: a pure state machine over the 80 x 25 cell
// buffer. Bytes in, cells out; it does no I/O, reads no clock and knows
// nothing of the serial line or the status rows below its window. Every
// piece of parser state that must survive between texts (a half-read escape
// sequence, a pending AVATAR command, a pattern) lives in this object.
//
// The work is split by concern: LocalScreen.cpp holds the window, the plain
// characters and scrolling; AnsiSequence.cpp the escape sequences and ANSI
// music; AvatarCommands.cpp the AVATAR command set and the pattern repeat.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Text.h"
#include "platform/VideoBuffer.h"

namespace vorn {

// The text window never reaches below this row: rows 24 and 25 belong to the
// sysop's status area and are never written, scrolled or cleared from here.
inline constexpr int16_t kTextWindowLastRow = 23;

class LocalScreen {
 public:
  explicit LocalScreen(VideoBuffer& video) : video_(video), cells_(video.bytes.data()) {}

  // Attribute 7, parser reset, colour map, window 1..80 x 1..23.
  void InitEmulator(int16_t localAvatar, int16_t textBottomRow);

  // The window becomes the given rectangle when 1 <= left <= right <= 80 and
  // 1 <= top <= bottom <= 23, otherwise the whole text window; the cursor and
  // the saved position go to its top-left.
  void SetWindow(int16_t left, int16_t top, int16_t right, int16_t bottom);

  void EmulateChar(uint8_t code);
  void EmulateText(TextView text);  // EmulateChar of every byte, first to last

  int16_t CurrentAttribute() const { return currentAttribute_; }
  int16_t CursorRow() const { return cursorRow_; }
  int16_t CursorColumn() const { return cursorColumn_; }

 private:
  enum class ParseState : uint8_t { kPlain, kAfterEsc, kInSequence };
  enum class MusicState : uint8_t { kNone, kAfterM, kSwallowing };
  // An AVATAR command is named by its byte after ^V; a ^Y outside ^V gets a
  // value no byte has.
  enum class AvatarCommand : int16_t {
    kSetAttribute = 1, kGoto = 8, kScrollUp = 10, kScrollDown = 11, kClearArea = 12, kFillArea = 13,
    kRepeatPattern = 25, kRepeatCharacter = 256,
  };

  static constexpr int16_t kDefaultAttribute = 7;  // light grey on black
  static constexpr int kMaxParameters = 10;
  // ^V^Y: the length byte, up to 255 pattern bytes and the count byte.
  static constexpr int kMostAvatarBytes = 1 + 255 + 1;

  // LocalScreen.cpp
  void HandlePlain(uint8_t code);
  void WriteChar(uint8_t code);
  void StoreChar(uint8_t code);
  void StoreRun(const uint8_t* codes, size_t count);
  void WrapToNextRow();
  void CarriageReturn();
  void LineFeed();
  void Backspace();
  void Tab();
  void MoveCursorTo(int row, int column);  // clamped into the window
  void ClampToWindow(int& column, int& row) const;
  void UpdateCursorOffset();
  void ClearWindow();
  void ScrollWindowUp();
  void ScrollArea(int direction, int top, int left, int bottom, int right, int lines, uint8_t attribute);
  void BlankToRightEdge();

  // AnsiSequence.cpp
  void StartEscape();
  void StartSequence();
  void EndSequenceAsPlain(uint8_t code);
  void HandleSequence(uint8_t code);
  bool TakesParameters() const;  // in an ESC [ sequence, not in music or an AVATAR command
  void TakeColourByte(uint8_t code);
  void HandleDigit(uint8_t code);
  void HandleFinal(uint8_t code);
  void StoreParameter();
  int MoveCount() const;
  void SelectGraphicRendition();
  void ApplyRendition(int value);
  void HandleMusic(uint8_t code);

  // AvatarCommands.cpp
  void AwaitAvatarCommand();
  void CollectAvatarBytes(AvatarCommand command, int16_t count);
  void HandleAvatar(uint8_t code);
  void HandleAvatarCommandByte(uint8_t code);
  void RunCommandWithoutBytes(uint8_t code);
  void RunCollectedCommand();
  void ScrollAvatarArea(int direction);
  void FillArea(uint8_t character, uint8_t attribute, int lines, int columns);
  void RepeatCharacter(uint8_t character, int count);
  void RepeatPattern(TextView pattern, int count);

  VideoBuffer& video_;
  uint8_t* const cells_;  // the buffer's bytes, for the per-character stores
  int16_t localAvatar_ = 0;
  int16_t textBottomRow_ = kTextWindowLastRow;

  int16_t cursorColumn_ = 1;
  int16_t cursorRow_ = 1;
  int16_t windowLeft_ = 1;
  int16_t windowTop_ = 1;
  int16_t windowRight_ = kScreenColumns;
  int16_t windowBottom_ = kTextWindowLastRow;
  int16_t savedColumn_ = 1;
  int16_t savedRow_ = 1;
  int16_t currentAttribute_ = kDefaultAttribute;
  int cellOffset_ = 0;  // byte offset of the cursor's cell, kept in step with the cursor

  ParseState parseState_ = ParseState::kPlain;
  MusicState musicState_ = MusicState::kNone;

  // ANSI parameters: the number being read, whether a digit came since the
  // last stored one, how many are stored and their values.
  int16_t numberSoFar_ = 0;
  bool digitSeen_ = false;
  int16_t paramCount_ = 0;
  std::array<int16_t, kMaxParameters + 1> params_{};

  // AVATAR: 0 idle, -1 waiting for the command byte after ^V, n > 0 bytes
  // still expected for avatarCommand_.
  int16_t avatarState_ = 0;
  AvatarCommand avatarCommand_ = AvatarCommand::kSetAttribute;
  std::array<uint8_t, kMostAvatarBytes> avatarBytes_{};
  int16_t avatarByteCount_ = 0;
  bool insertMode_ = false;
  Text pattern_;            // the expanded bytes of the repeat being passed on
  bool repeating_ = false;  // a pattern repeat is passing its bytes through EmulateChar
};

}  // namespace vorn
