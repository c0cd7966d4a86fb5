// The escape sequences of the local screen emulator: ESC [ parameters with
// saturating limits (numbers stop growing at 199, at most ten are stored),
// the final characters for cursor moves, clears and colours, and ANSI music,
// which is swallowed, never played. A byte that fits no rule ends the
// sequence and is shown as a plain character, so nothing is lost silently.
#include "door/terminal/LocalScreen.h"

#include "platform/AnsiRendition.h"

namespace vorn {
namespace {

constexpr int16_t kNumberLimit = 199;  // a number at this value takes no more digits
constexpr uint8_t kEndOfMusic = 14;    // ^N
constexpr uint8_t kEscape = 27;

}  // namespace

void LocalScreen::StartSequence() {
  parseState_ = ParseState::kInSequence;
  numberSoFar_ = 0;
  digitSeen_ = false;
  paramCount_ = 0;
  params_.fill(1);
}

void LocalScreen::EndSequenceAsPlain(uint8_t code) {
  parseState_ = ParseState::kPlain;
  EmulateChar(code);
}

bool LocalScreen::TakesParameters() const {
  return parseState_ == ParseState::kInSequence && musicState_ == MusicState::kNone && avatarState_ == 0;
}

void LocalScreen::StartEscape() {
  parseState_ = ParseState::kAfterEsc;
  avatarState_ = 0;
}

// A digit, a semicolon or the final m, as HandleSequence takes them: kept
// apart for the text loop, where the known final m lets HandleFinal's
// colour case be taken straight (an eighth of the emulator's time on
// colourful art).
void LocalScreen::TakeColourByte(uint8_t code) {
  if (code == ';') {
    StoreParameter();
  } else if (code == 'm') {
    HandleFinal(code);
  } else {
    HandleDigit(code);
  }
}

void LocalScreen::HandleSequence(uint8_t code) {
  if (code >= '0' && code <= '9') {
    HandleDigit(code);
  } else if (code == ';') {
    StoreParameter();
  } else if (code == 'M') {
    musicState_ = MusicState::kAfterM;
  } else {
    HandleFinal(code);
  }
}

void LocalScreen::HandleDigit(uint8_t code) {
  if (numberSoFar_ >= kNumberLimit) {
    EndSequenceAsPlain(code);
    return;
  }
  numberSoFar_ = static_cast<int16_t>(numberSoFar_ * 10 + (code - '0'));
  digitSeen_ = true;
}

// An empty parameter is not counted (ESC [ ; 5 H means row 5), and past ten
// parameters further digits keep adding to the number being read.
void LocalScreen::StoreParameter() {
  if (paramCount_ >= kMaxParameters || !digitSeen_) return;
  params_[paramCount_++] = numberSoFar_;
  numberSoFar_ = 0;
  digitSeen_ = false;
}

// The count of a move: the first parameter, where a missing one or 0 means 1.
int LocalScreen::MoveCount() const { return params_[0] == 0 ? 1 : params_[0]; }

void LocalScreen::HandleFinal(uint8_t code) {
  switch (code) {
    case 'H':
    case 'f':
      StoreParameter();
      MoveCursorTo(MoveCount() + windowTop_ - 1, (params_[1] == 0 ? 1 : params_[1]) + windowLeft_ - 1);
      break;
    case 'A': StoreParameter(); MoveCursorTo(cursorRow_ - MoveCount(), cursorColumn_); break;
    case 'B': StoreParameter(); MoveCursorTo(cursorRow_ + MoveCount(), cursorColumn_); break;
    case 'C': StoreParameter(); MoveCursorTo(cursorRow_, cursorColumn_ + MoveCount()); break;
    case 'D': StoreParameter(); MoveCursorTo(cursorRow_, cursorColumn_ - MoveCount()); break;
    case 's':
      savedColumn_ = cursorColumn_;
      savedRow_ = cursorRow_;
      break;
    case 'u':  // the saved position was a cursor position, so it lies in the window
      cursorColumn_ = savedColumn_;
      cursorRow_ = savedRow_;
      UpdateCursorOffset();
      break;
    case 'J': ClearWindow(); break;  // whatever the parameter
    case 'K': BlankToRightEdge(); break;
    case 'm': StoreParameter(); SelectGraphicRendition(); break;
    case 'n': break;  // a status request: the local screen answers nothing
    default: EndSequenceAsPlain(code); return;
  }
  parseState_ = ParseState::kPlain;
}

void LocalScreen::SelectGraphicRendition() {
  if (paramCount_ == 0) {
    ApplyRendition(0);
    return;
  }
  for (int i = 0; i < paramCount_; ++i) ApplyRendition(params_[i]);
}

// Colours apply on a monochrome adapter too; the rendering decides what shows.
void LocalScreen::ApplyRendition(int value) {
  currentAttribute_ = static_cast<int16_t>(ApplyAnsiRendition(currentAttribute_, value));
}

// ESC [ M F opens a music string, which runs to ^N; an ESC inside it ends it
// and starts a new sequence. ESC [ M followed by anything but F is not music.
void LocalScreen::HandleMusic(uint8_t code) {
  if (musicState_ == MusicState::kAfterM) {
    if (code == 'F') {
      musicState_ = MusicState::kSwallowing;
      return;
    }
    musicState_ = MusicState::kNone;
    EndSequenceAsPlain(code);
    return;
  }
  if (code == kEndOfMusic) {
    musicState_ = MusicState::kNone;
    parseState_ = ParseState::kPlain;
  } else if (code == kEscape) {
    musicState_ = MusicState::kNone;
    EndSequenceAsPlain(code);
  }
}

}  // namespace vorn
