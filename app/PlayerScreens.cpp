// The three menu actions on the player list: the registration form, the list
// of the first ten players and the information screen. Each draws on a
// prepared screen file and places its own texts at fixed positions.
#include <array>

#include "app/LocalPause.h"
#include "app/PlayerList.h"
#include "door/core/OutputPath.h"
#include "door/supervision/CallEnds.h"
#include "door/supervision/CallPlace.h"
#include "door/terminal/InputField.h"
#include "door/terminal/KeyInput.h"
#include "door/terminal/ShowFile.h"
#include "door/terminal/TerminalCodes.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

constexpr int16_t kPauseOrStopDisplay = 0;

struct FormField {
  int16_t row;
  int16_t column;
  int16_t length;
};

// Where Sign.Ans leaves room for the three fields, in the order of the items.
constexpr std::array<FormField, 3> kFormFields = {{{12, 15, 25}, {14, 23, 16}, {16, 26, 17}}};
constexpr int16_t kFieldColour = 11;

constexpr int16_t kNoticeRow = 22;
constexpr TextView kSavedNotice = "Registration Information Saved";
// Shown in light red instead when the entry did not reach the file, so that
// a caller is never told a lost registration was saved.
constexpr TextView kNotSavedNotice = "Registration could not be saved - please tell the Sysop";
constexpr int16_t kNotSavedColour = 12;

// Listing.ans heads these columns; entry k stands on row 5 + k.
constexpr std::array<int16_t, 3> kListColumns = {1, 28, 56};
constexpr int16_t kRowAboveList = 5;

PlayerEntry FillInForm(DoorState& door) {
  PlayerEntry entry;
  const std::array<Text*, 3> items = {&entry.Item1, &entry.Item2, &entry.Item3};
  for (size_t i = 0; i < kFormFields.size(); ++i) {
    GotoXY(door, kFormFields[i].row, kFormFields[i].column);
    InputField(door, "", *items[i], kFieldColour, 0, kFormFields[i].length);
  }
  return entry;
}

void ShowSaveNotice(DoorState& door, bool saved) {
  GotoXY(door, kNoticeRow, 1);
  SetColor(door, saved ? 15 : kNotSavedColour, 0);
  PrintLine(door, CentreText(door, saved ? kSavedNotice : kNotSavedNotice));
}

// A stored text goes before every caller who views the list, so the codes
// that would drive their terminals are left out: the C0 codes (ESC among
// them) and DEL. Bytes of 128 and up are CP437 letters and glyphs (0x9B is
// the cent sign) and stay: a CP437 terminal draws them, and a UTF-8 caller
// gets their UTF-8 forms.
Text WithoutControlCodes(TextView text) {
  Text shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code != 0x7F) shown += c;
  }
  return shown;
}

// Past the codes left out, an item runs on over the columns after it, as
// typed texts never do, but stops at the end of its row: no more of a long
// item goes out than fits.
void ShowEntry(DoorState& door, int16_t row, const PlayerEntry& entry) {
  const std::array<const Text*, 3> items = {&entry.Item1, &entry.Item2, &entry.Item3};
  for (size_t i = 0; i < items.size(); ++i) {
    GotoXY(door, row, kListColumns[i]);
    const Text shown = WithoutControlCodes(*items[i]);
    PrintText(door, TextView(shown).substr(0, kScreenColumns + 1 - kListColumns[i]));
  }
}

}  // namespace

// The entry is appended only once all three fields are complete, so a call
// that ends inside the form leaves nothing behind. An entry that is lost is
// the sysop's to hear about, with the reason; the caller hears only that.
void RegisterPlayer(DoorState& door) {
  EnterPlace(door, CallPlace::kForm);
  ClearScreen(door);
  ShowFile(door, "Sign.Ans", kPauseOrStopDisplay);
  SetColor(door, kFieldColour, 0);
  const PlayerEntry entry = FillInForm(door);
  Text why;
  const bool saved = AppendPlayerEntry(door.machine.Files(), entry, why);
  if (saved) {
    door.machine.ReportRegistration({door.CallerNode, {entry.Item1, entry.Item2, entry.Item3}});
  } else {
    TellSysop(door, "PLAYERS.LST could not be written: " + why);
  }
  ShowSaveNotice(door, saved);
  PauseUnlessLocalKey(door, kTwoSecondsInTicks);
}

void ShowPlayerList(DoorState& door) {
  EnterPlace(door, CallPlace::kList);
  const PlayerList list = ReadPlayerList(door.machine.Files());
  ClearScreen(door);
  ShowFile(door, "Listing.ans", kPauseOrStopDisplay);
  GotoXY(door, kRowAboveList + 1, 1);
  SetColor(door, 15, 0);
  const int32_t count = ParseNumber(list.PlayerCount);
  for (int16_t k = 1; k <= count; ++k) ShowEntry(door, static_cast<int16_t>(kRowAboveList + k), list.entries[k - 1]);
  WaitKey(door);
}

// No ClearScreen first: the form feed that starts the display prompt clears.
void ShowInfo(DoorState& door) {
  EnterPlace(door, CallPlace::kInfo);
  ShowFile(door, "INFO1.ans", kPauseOrStopDisplay);
  WaitKey(door);
}

}  // namespace vorn
