// The status area: every cell in the status attribute (setting 8); what would
// fall past column 80 of row 25 is cut by the cell buffer itself.
#include "door/supervision/StatusArea.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "door/core/DoorTables.h"
#include "platform/VideoBuffer.h"

namespace vorn {
namespace {


constexpr int kNoticeRow = 25;
constexpr int kNameColumn = 2;
constexpr int kTimeFieldColumn = 72;
constexpr int kExpiryMarkColumn = 70;

int Attribute(const DoorState& door) { return door.settings[setting::kStatusAttribute]; }

bool StatusShown(const DoorState& door) { return door.settings[setting::kStatusShown] != 0; }

void WriteStatus(DoorState& door, TextView text, int row, int column) {
  WriteVideo(door.machine.Video(), text, row, column, Attribute(door));
}

// The minutes shown are (left / 60 + 1), truncated toward zero, with a
// leading blank for zero or more and a minus sign below, then the unit. It
// is asked for after every block of output, so it is put together only when
// the minutes differ from what the field shows, and then in place: what
// would fall past row 25 is cut anyway.
void WriteMinutesField(DoorState& door, int32_t secondsLeft) {
  const int32_t minutes = secondsLeft / 60 + 1;
  if (door.MinutesInField == minutes) return;
  door.MinutesInField = minutes;
  char field[kScreenColumns + 1];  // only what is put together is read
  field[0] = ' ';
  char* const end = std::end(field);
  char* at = std::to_chars(minutes >= 0 ? field + 1 : field, end, minutes).ptr;
  const TextView unit = door.messages[slot::kMinutesUnit];
  at = std::copy_n(unit.data(), std::min<size_t>(unit.size(), end - at), at);
  WriteStatus(door, TextView(field, at - field), kNoticeRow, kTimeFieldColumn);
}

}  // namespace

// A notice sits at (80 - length) / 2 with no 1 added, so it leans left of
// the centre. A text longer than 78 would start left of column 1: it starts
// at column 1 instead and is cut at column 80.
void ShowStatusMessage(DoorState& door, TextView text) {
  door.MinutesInField.reset();
  BlankRows(door.machine.Video(), kNoticeRow, kNoticeRow, static_cast<uint8_t>(Attribute(door)));
  const int column = (kScreenColumns - static_cast<int>(text.size())) / 2;
  WriteStatus(door, text.substr(0, kScreenColumns), kNoticeRow, column < 1 ? 1 : column);
}

void ClearStatusRows(DoorState& door) {
  if (!StatusShown(door)) return;
  door.MinutesInField.reset();
  BlankRows(door.machine.Video(), door.TextBottomRow + 1, kNoticeRow, static_cast<uint8_t>(Attribute(door)));
}

void DrawStatusRows(DoorState& door) {
  ClearStatusRows(door);
  WriteStatus(door, door.messages[slot::kUserName], kNoticeRow, kNameColumn);
  WriteStatus(door, door.messages[door.LocalMode ? slot::kLocalModeConnection : slot::kConnection], kNoticeRow,
              door.settings[setting::kConnectionColumn]);
  if (door.TextBottomRow < kNoticeRow - 1) WriteStatus(door, door.messages[slot::kStatusTitle], door.TextBottomRow + 1, 1);
}

// The old field is not blanked first: every shorter field still ends in a
// blank, so nothing stale is left behind.
void WriteTimeField(DoorState& door, int32_t secondsLeft) {
  if (!StatusShown(door)) return;
  if (door.settings[setting::kTimeFieldMode] == 1) return WriteMinutesField(door, secondsLeft);
  door.MinutesInField.reset();
  WriteStatus(door, door.messages[slot::kPausedField], kNoticeRow, kTimeFieldColumn);
}

bool MinutesShown(const DoorState& door) {
  return StatusShown(door) && door.settings[setting::kTimeFieldMode] == 1;
}

// Shown whatever setting 17 says: the sysop must see why the call ended.
void WriteExpiryMark(DoorState& door) {
  door.MinutesInField.reset();  // on row 25 when the text area ends at row 24
  WriteStatus(door, door.messages[slot::kExpiryMark], door.TextBottomRow + 1, kExpiryMarkColumn);
}

}  // namespace vorn
