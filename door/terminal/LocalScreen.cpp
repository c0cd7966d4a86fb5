// The window, the plain characters and scrolling of the local screen
// emulator, and the dispatch of every byte by parser state. The common case,
// a printable character in state Plain, costs a few comparisons and one cell
// store: the cursor's cell offset is cached and advanced, not recomputed.
#include "door/terminal/LocalScreen.h"

#include <algorithm>

#include "door/terminal/CellRectangles.h"

namespace vorn {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kFormFeed = 12;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kAvatarLead = 22;  // ^V
constexpr uint8_t kRepeatLead = 25;  // ^Y
constexpr uint8_t kEscape = 27;
constexpr uint8_t kHighestControl = kEscape;  // no code above this one is special in state Plain

bool IsColourByte(uint8_t code) { return (code >= '0' && code <= '9') || code == ';' || code == 'm'; }

// How many of the `most` codes from `at` are characters in state Plain.
size_t PlainRun(const uint8_t* at, size_t most) {
  size_t run = 0;
  while (run < most && at[run] > kHighestControl) ++run;
  return run;
}

constexpr int16_t kFormFeedAttribute = 3;  // cyan on black
constexpr int kTabWidth = 8;
constexpr int kScrollDown = 1;

}  // namespace

void LocalScreen::InitEmulator(int16_t localAvatar, int16_t textBottomRow) {
  localAvatar_ = localAvatar;
  textBottomRow_ = textBottomRow;
  currentAttribute_ = kDefaultAttribute;
  parseState_ = ParseState::kPlain;
  musicState_ = MusicState::kNone;
  avatarState_ = 0;
  insertMode_ = false;
  SetWindow(1, 1, kScreenColumns, kTextWindowLastRow);
}

void LocalScreen::SetWindow(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  const bool fits = 1 <= left && left <= right && right <= kScreenColumns && 1 <= top && top <= bottom &&
                    bottom <= kTextWindowLastRow;
  windowLeft_ = fits ? left : 1;
  windowTop_ = fits ? top : 1;
  windowRight_ = fits ? right : kScreenColumns;
  windowBottom_ = fits ? bottom : kTextWindowLastRow;
  cursorColumn_ = savedColumn_ = windowLeft_;
  cursorRow_ = savedRow_ = windowTop_;
  UpdateCursorOffset();
}

// Printable characters in state Plain are stored here directly, a run at a
// time up to the window's right edge, without a call per byte: text between
// codes goes straight into the cells. The ESC [ that opens a sequence, and
// the digits, semicolons and final m of a colour sequence, most of the bytes
// of colourful art, are taken here as well; everything else goes by
// EmulateChar.
void LocalScreen::EmulateText(TextView text) {
  const auto* at = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = at + text.size();
  while (at < end) {
    if (parseState_ == ParseState::kPlain) {
      const size_t most = std::min<size_t>(end - at, std::max(1, windowRight_ - cursorColumn_ + 1));
      const size_t run = insertMode_ ? 0 : PlainRun(at, most);
      if (run > 0) {
        StoreRun(at, run);
        at += run;
        continue;
      }
      if (at[0] == kEscape && end - at > 1 && at[1] == '[') {
        StartEscape();
        StartSequence();
        at += 2;
        continue;
      }
    } else if (TakesParameters() && IsColourByte(*at)) {
      TakeColourByte(*at++);
      continue;
    }
    EmulateChar(*at++);
  }
}

// Characters that fit on the cursor's row, the cursor moving past them: a
// run that reaches the right edge wraps as its last character's store would.
void LocalScreen::StoreRun(const uint8_t* codes, size_t count) {
  uint8_t* const cells = cells_ + cellOffset_;
  const auto attribute = static_cast<uint8_t>(currentAttribute_);
  for (size_t i = 0; i < count; ++i) {
    cells[2 * i] = codes[i];
    cells[2 * i + 1] = attribute;
  }
  cellOffset_ += static_cast<int>(2 * count);
  cursorColumn_ = static_cast<int16_t>(cursorColumn_ + count);
  if (cursorColumn_ > windowRight_) WrapToNextRow();
}

void LocalScreen::EmulateChar(uint8_t code) {
  switch (parseState_) {
    case ParseState::kPlain:
      if (code > kHighestControl) {
        WriteChar(code);
      } else {
        HandlePlain(code);
      }
      return;
    case ParseState::kAfterEsc:
      if (code == '[') {
        StartSequence();
      } else {
        EndSequenceAsPlain(code);  // the ESC itself is dropped
      }
      return;
    case ParseState::kInSequence:
      if (musicState_ != MusicState::kNone) {
        HandleMusic(code);
      } else if (avatarState_ != 0) {
        HandleAvatar(code);
      } else {
        HandleSequence(code);
      }
      return;
  }
}

// ^V and ^Y start AVATAR commands only when local AVATAR is on; otherwise they
// are dropped. Every control code not named here shows as its glyph.
void LocalScreen::HandlePlain(uint8_t code) {
  switch (code) {
    case kAvatarLead:
      if (localAvatar_ != 0) AwaitAvatarCommand();
      return;
    case kRepeatLead:
      if (localAvatar_ != 0) CollectAvatarBytes(AvatarCommand::kRepeatCharacter, 2);
      return;
    case kFormFeed:
      currentAttribute_ = kFormFeedAttribute;  // unlike a VT terminal, FF leaves cyan on black in force
      ClearWindow();
      return;
    case kEscape: StartEscape(); return;
    case kCarriageReturn: CarriageReturn(); return;
    case kLineFeed: LineFeed(); return;
    case kBackspace: Backspace(); return;
    case kTab: Tab(); return;
    default: WriteChar(code); return;
  }
}

void LocalScreen::WriteChar(uint8_t code) {
  if (insertMode_) ShiftCellsRight(video_, cursorRow_, cursorColumn_, windowRight_);
  StoreChar(code);
}

// The wrap is immediate, unlike a VT terminal's deferred one: after the
// right-edge cell the cursor is already at the left edge of the next row, so
// a full line followed by CR LF leaves an empty row.
void LocalScreen::StoreChar(uint8_t code) {
  uint8_t* cell = cells_ + cellOffset_;
  cell[0] = code;
  cell[1] = static_cast<uint8_t>(currentAttribute_);
  cellOffset_ += 2;
  if (++cursorColumn_ > windowRight_) WrapToNextRow();
}

void LocalScreen::WrapToNextRow() {
  cursorColumn_ = windowLeft_;
  LineFeed();
}

void LocalScreen::CarriageReturn() {
  cursorColumn_ = windowLeft_;
  UpdateCursorOffset();
}

void LocalScreen::LineFeed() {
  if (cursorRow_ < windowBottom_) {
    ++cursorRow_;
  } else {
    ScrollWindowUp();
  }
  UpdateCursorOffset();
}

// Unlike a VT terminal, BS blanks the cell it moves onto.
void LocalScreen::Backspace() {
  if (cursorColumn_ <= windowLeft_) return;
  --cursorColumn_;
  cellOffset_ -= 2;
  cells_[cellOffset_] = kBlank;
  cells_[cellOffset_ + 1] = static_cast<uint8_t>(currentAttribute_);
}

// Tab stops sit at columns 8, 16, 24 ... 80 of the screen (a VT terminal has
// them at 9, 17 ...), and the last is the window's right edge.
void LocalScreen::Tab() {
  cursorColumn_ = static_cast<int16_t>(std::min(cursorColumn_ / kTabWidth * kTabWidth + kTabWidth,
                                                static_cast<int>(windowRight_)));
  UpdateCursorOffset();
}

void LocalScreen::MoveCursorTo(int row, int column) {
  ClampToWindow(column, row);
  cursorColumn_ = static_cast<int16_t>(column);
  cursorRow_ = static_cast<int16_t>(row);
  UpdateCursorOffset();
}

void LocalScreen::ClampToWindow(int& column, int& row) const {
  column = std::clamp(column, static_cast<int>(windowLeft_), static_cast<int>(windowRight_));
  row = std::clamp(row, static_cast<int>(windowTop_), static_cast<int>(windowBottom_));
}

void LocalScreen::UpdateCursorOffset() { cellOffset_ = VideoBuffer::Offset(cursorRow_, cursorColumn_); }

void LocalScreen::ClearWindow() {
  FillRectangle(video_, {windowTop_, windowLeft_, windowBottom_, windowRight_}, kBlank,
                static_cast<uint8_t>(currentAttribute_));
  cursorColumn_ = windowLeft_;
  cursorRow_ = windowTop_;
  UpdateCursorOffset();
}

void LocalScreen::ScrollWindowUp() {
  ScrollRectangleUp(video_, {windowTop_, windowLeft_, windowBottom_, windowRight_}, 1,
                    static_cast<uint8_t>(currentAttribute_));
}

// A line count of 0 is replaced by the text's bottom row, which is at least
// the height of any area inside the window, so the area is blanked. Inverted
// corners leave the screen as it is.
void LocalScreen::ScrollArea(int direction, int top, int left, int bottom, int right, int lines,
                             uint8_t attribute) {
  const CellRectangle area{top, left, bottom, right};
  if (lines == 0) lines = textBottomRow_;
  if (direction == kScrollDown) {
    ScrollRectangleDown(video_, area, lines, attribute);
  } else {
    ScrollRectangleUp(video_, area, lines, attribute);
  }
}

void LocalScreen::BlankToRightEdge() {
  FillRectangle(video_, {cursorRow_, cursorColumn_, cursorRow_, windowRight_}, kBlank,
                static_cast<uint8_t>(currentAttribute_));
}

}  // namespace vorn
