/*
 * Turns colour, cursor and clear requests into bytes for the caller's emulation level: AVATAR
 * above kAnsi, ANSI at kAnsi, plain text otherwise. Colour changes and plain cursor moves are
 * worked out from the state of door.screen, so a colour already in force is not sent again.
 * CentreText sends nothing; it returns the text behind a positioning prefix, to be printed by its
 * caller.
 */
#include "door/terminal/TerminalCodes.h"

#include "door/core/ConstantTexts.h"
#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

constexpr char kAvatarCommand = 22;  // ^V
constexpr char kAvatarSetAttribute = 1;
constexpr char kAvatarGoto = 8;

bool IsAvatar(const DoorState& door) { return door.EmulationLevel > kAnsi; }
bool IsAnsi(const DoorState& door) { return door.EmulationLevel == kAnsi; }

char LowByte(int value) { return static_cast<char>(value & 0xFF); }

Text AvatarGoto(int row, int column) { return {kAvatarCommand, kAvatarGoto, LowByte(row), LowByte(column)}; }

void SetAnsiColor(DoorState& door, int16_t foreground, int16_t background) {
  const int current = door.screen.CurrentAttribute() % 16;
  if (current != foreground) {
    if (current <= 7 && foreground >= 8) {
      PrintText(door, texts::kAnsiBright);
    } else if (current >= 8 && foreground <= 7) {
      // A foreground code alone leaves bright on, so going from 14 to 7 takes a reset first and
      // the colour after it.
      PrintText(door, texts::kAnsiReset);
    }
    PrintText(door, texts::kAnsiForeground[foreground & 7]);
  }
  // Read afresh: a reset above leaves background 0 in force.
  if (door.screen.CurrentAttribute() / 16 != background) PrintText(door, texts::kAnsiBackground[background & 7]);
}

void PlainGoto(DoorState& door, int16_t row, int16_t column) {
  SendNewLines(door, static_cast<int16_t>(row - door.screen.CursorRow()));
  // Worked out after the new lines, which can move the column. Blanks only go right, so a target
  // left of the cursor sends none.
  const int blanks = column - door.screen.CursorColumn() + 1;
  if (blanks > 0) PrintText(door, Text(static_cast<size_t>(blanks), ' '));
}


}  // namespace

void SetColor(DoorState& door, int16_t foreground, int16_t background) {
  if (IsAvatar(door)) {
    // Background 1 with foreground 14 gives 30.
    const int attribute = background * 16 + foreground;
    if (attribute != door.screen.CurrentAttribute()) PrintText(door, Text{kAvatarCommand, kAvatarSetAttribute, LowByte(attribute)});
  } else if (IsAnsi(door)) {
    SetAnsiColor(door, foreground, background);
  }
}

void GotoXY(DoorState& door, int16_t row, int16_t column) {
  if (IsAvatar(door)) {
    PrintText(door, AvatarGoto(row, column));
  } else if (IsAnsi(door)) {
    PrintText(door, "\x1b[" + NumText(row) + ";" + NumText(column) + "H");
  } else {
    PlainGoto(door, row, column);
  }
}

void ClearScreen(DoorState& door) {
  PrintText(door, IsAnsi(door) ? Text("\x1b[0m\x1b[2J") : Text(texts::kFormFeed));
  UpdateStatus(door, 0);
  UpdateStatus(door, 1);
}

// A text of more than 80 characters cannot be centred: it gets the prefix
// that starts it at the left edge instead (AVATAR column 1, no ANSI move,
// since callers put the cursor at column 1 first, a bare CR in plain text).
Text CentreText(const DoorState& door, TextView text) {
  const bool tooLong = text.size() > kScreenColumns;
  const int k = tooLong ? 1 : (kScreenColumns - static_cast<int>(text.size())) / 2;
  Text prefix;
  if (IsAvatar(door)) {
    // The goto names a row too, so the result fits only while the cursor stays on this row.
    prefix = AvatarGoto(door.screen.CursorRow(), k);
  } else if (IsAnsi(door)) {
    // For 20 characters k is 30, and 29 steps right from column 1 reach that same column 30.
    if (!tooLong) prefix = "\x1b[" + NumText(static_cast<int16_t>(k - 1)) + "C";
  } else {
    prefix = "\r" + Text(static_cast<size_t>(tooLong ? 0 : k), ' ');
  }
  return prefix.append(text);
}

}  // namespace vorn
