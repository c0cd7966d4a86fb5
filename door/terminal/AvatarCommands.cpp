// The AVATAR command set of the local screen emulator, interpreted only when
// local AVATAR is on: ^V and a command byte, then the command's parameter
// bytes collected raw (any value, ESC included), and ^Y, the character
// repeat. Rows, columns and areas given in parameter bytes are clamped into
// the window, so any byte value is safe.
//
// The pattern repeat (^V^Y) expands the repeats nested in its pattern itself,
// into a buffer of its own, and only then passes the bytes to EmulateChar:
// sending a nested repeat through EmulateChar would overwrite the bytes being
// collected. The expansion is capped at the size of the largest repeat
// without nesting, so no input can make it grow or run without bound.
#include <algorithm>

#include "door/terminal/CellRectangles.h"
#include "door/terminal/LocalScreen.h"

namespace vorn {
namespace {

constexpr uint8_t kAvatarLead = 22;  // ^V
constexpr uint8_t kRepeatLead = 25;  // ^Y
constexpr int kBlink = 0x80;
constexpr int kScrollUp = 0;
constexpr int kScrollDown = 1;

// 255 pattern bytes 255 times: the most one repeat can pass on.
constexpr size_t kMostRepeatedBytes = 255 * 255;

size_t ByteAt(TextView text, size_t at) { return static_cast<unsigned char>(text[at]); }

void AppendRepeated(TextView pattern, size_t count, Text& out);

// The pattern with each ^V^Y (length m, m bytes, count k) inside it replaced
// by its m bytes repeated k times. A nested repeat cut short by the end of the
// pattern (its length, bytes or count missing) is dropped with what there is
// of it.
void AppendExpanded(TextView pattern, Text& out) {
  size_t at = 0;
  while (at < pattern.size() && out.size() < kMostRepeatedBytes) {
    const bool nested = ByteAt(pattern, at) == kAvatarLead && at + 1 < pattern.size() &&
                        ByteAt(pattern, at + 1) == kRepeatLead;
    if (!nested) {
      out.push_back(pattern[at++]);
      continue;
    }
    if (at + 2 >= pattern.size()) return;
    const size_t length = ByteAt(pattern, at + 2);
    const size_t countAt = at + 3 + length;
    if (countAt >= pattern.size()) return;
    AppendRepeated(pattern.substr(at + 3, length), ByteAt(pattern, countAt), out);
    at = countAt + 1;
  }
}

// The expansion once, then copies of it, so the work is bounded by the output.
void AppendRepeated(TextView pattern, size_t count, Text& out) {
  if (count == 0) return;
  const size_t start = out.size();
  AppendExpanded(pattern, out);
  const size_t once = out.size() - start;
  for (size_t i = 1; i < count && once > 0 && out.size() < kMostRepeatedBytes; ++i) {
    out.append(out, start, std::min(once, kMostRepeatedBytes - out.size()));
  }
}

}  // namespace

void LocalScreen::AwaitAvatarCommand() {
  avatarState_ = -1;
  avatarByteCount_ = 0;
  parseState_ = ParseState::kInSequence;
}

void LocalScreen::CollectAvatarBytes(AvatarCommand command, int16_t count) {
  avatarCommand_ = command;
  avatarState_ = count;
  avatarByteCount_ = 0;
  parseState_ = ParseState::kInSequence;
}

void LocalScreen::HandleAvatar(uint8_t code) {
  if (avatarState_ < 0) {
    HandleAvatarCommandByte(code);
    return;
  }
  avatarBytes_[avatarByteCount_++] = code;
  --avatarState_;
  // A pattern's length byte: the pattern bytes and the count follow. With
  // length 0 only the count follows, and the repeat shows nothing.
  if (avatarCommand_ == AvatarCommand::kRepeatPattern && avatarByteCount_ == 1) avatarState_ = code + 1;
  if (avatarState_ > 0) return;
  parseState_ = ParseState::kPlain;
  RunCollectedCommand();
}

// Every command but ^V^I, ^V^Y and an unknown byte ends insert mode.
void LocalScreen::HandleAvatarCommandByte(uint8_t code) {
  switch (code) {
    case 1: CollectAvatarBytes(AvatarCommand::kSetAttribute, 1); break;
    case 8: CollectAvatarBytes(AvatarCommand::kGoto, 2); break;
    case 10: CollectAvatarBytes(AvatarCommand::kScrollUp, 5); break;
    case 11: CollectAvatarBytes(AvatarCommand::kScrollDown, 5); break;
    case 12: CollectAvatarBytes(AvatarCommand::kClearArea, 3); break;
    case 13: CollectAvatarBytes(AvatarCommand::kFillArea, 4); break;
    case kRepeatLead: CollectAvatarBytes(AvatarCommand::kRepeatPattern, 1); return;
    case 9:
      avatarState_ = 0;
      parseState_ = ParseState::kPlain;
      insertMode_ = true;
      return;
    case 2: case 3: case 4: case 5: case 6: case 7: case 14:
      avatarState_ = 0;
      parseState_ = ParseState::kPlain;
      RunCommandWithoutBytes(code);
      break;
    default:  // not a command: the ^V is dropped and the byte is a plain character
      avatarState_ = 0;
      EndSequenceAsPlain(code);
      return;
  }
  insertMode_ = false;
}

void LocalScreen::RunCommandWithoutBytes(uint8_t code) {
  switch (code) {
    case 2: currentAttribute_ = static_cast<int16_t>(currentAttribute_ | kBlink); return;
    case 3: MoveCursorTo(cursorRow_ - 1, cursorColumn_); return;
    case 4: MoveCursorTo(cursorRow_ + 1, cursorColumn_); return;
    case 5: MoveCursorTo(cursorRow_, cursorColumn_ - 1); return;
    case 6: MoveCursorTo(cursorRow_, cursorColumn_ + 1); return;
    case 7: BlankToRightEdge(); return;
    case 14: ShiftCellsLeft(video_, cursorRow_, cursorColumn_, windowRight_, static_cast<uint8_t>(currentAttribute_)); return;
    default: return;
  }
}

void LocalScreen::RunCollectedCommand() {
  const uint8_t* b = avatarBytes_.data();
  switch (avatarCommand_) {
    case AvatarCommand::kSetAttribute: currentAttribute_ = b[0]; return;
    case AvatarCommand::kGoto: MoveCursorTo(b[0], b[1]); return;  // screen position, clamped into the window
    case AvatarCommand::kScrollUp: ScrollAvatarArea(kScrollUp); return;
    case AvatarCommand::kScrollDown: ScrollAvatarArea(kScrollDown); return;
    case AvatarCommand::kClearArea: FillArea(kBlank, b[0], b[1], b[2]); return;
    case AvatarCommand::kFillArea: FillArea(b[1], b[0], b[2], b[3]); return;
    case AvatarCommand::kRepeatPattern:
      RepeatPattern(TextView(reinterpret_cast<const char*>(b + 1), b[0]), b[b[0] + 1]);
      return;
    case AvatarCommand::kRepeatCharacter: RepeatCharacter(b[0], b[1]); return;
  }
}

// Lines, then the top-left and bottom-right corners, each clamped into the window.
void LocalScreen::ScrollAvatarArea(int direction) {
  int top = avatarBytes_[1], left = avatarBytes_[2], bottom = avatarBytes_[3], right = avatarBytes_[4];
  ClampToWindow(left, top);
  ClampToWindow(right, bottom);
  ScrollArea(direction, top, left, bottom, right, avatarBytes_[0], static_cast<uint8_t>(currentAttribute_));
}

// The area of `lines` rows and `columns` columns from the cursor, clipped to
// the window; the cursor and the current attribute stay as they are.
void LocalScreen::FillArea(uint8_t character, uint8_t attribute, int lines, int columns) {
  const CellRectangle area{cursorRow_, cursorColumn_, std::min(cursorRow_ + lines - 1, static_cast<int>(windowBottom_)),
                           std::min(cursorColumn_ + columns - 1, static_cast<int>(windowRight_))};
  FillRectangle(video_, area, character, attribute);
}

// Written like ordinary characters, wrapping and scrolling, but never inserted.
void LocalScreen::RepeatCharacter(uint8_t character, int count) {
  for (int i = 0; i < count; ++i) StoreChar(character);
}

// The pattern passes through EmulateChar `count` times, so it may hold any
// codes, and a sequence it leaves open goes on in the next pass. A repeat that
// forms inside a repeat's own output (a ^V at the pattern's end meeting a ^Y
// at its start) is dropped rather than nested.
void LocalScreen::RepeatPattern(TextView pattern, int count) {
  if (repeating_) return;
  pattern_.clear();
  pattern_.reserve(kMostRepeatedBytes);
  AppendRepeated(pattern, static_cast<size_t>(count), pattern_);
  repeating_ = true;
  for (unsigned char code : pattern_) EmulateChar(code);
  repeating_ = false;
}

}  // namespace vorn
