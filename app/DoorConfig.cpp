/*
 * Builds the message and settings tables for one call from fixed values and the caller's data.
 * FillDoorTables fills the messages, then the settings, and puts the status title in its slot
 * last, so it stands whatever was there before. The title is a line of fixed width with two tags
 * written over its blanks.
 */
#include "app/DoorConfig.h"

namespace vorn {
namespace {

constexpr int kTitleWidth = 80;
// Columns count from 1. The emulation tag's 7 characters take 66 to 72 and the multitasker tag's 6
// take 74 to 79, which leaves 73 and 80 blank.
constexpr size_t kEmulationTagColumn = 66;
constexpr size_t kMultitaskerTagColumn = 74;

const Text kCrLf = "\r\n";

// Replaces as many characters as the tag has, so the length stays the same; column 66 is index 65.
// An empty tag changes nothing.
void Overwrite(Text& title, size_t column, TextView tag) { title.replace(column - 1, tag.size(), tag); }

TextView EmulationTag(TextView graphicsText) {
  if (graphicsText == "0") return "<ASCII>";
  // Both "2" and "10" pass, while an empty text or "00" sorts before "1" and gets no tag.
  if (graphicsText >= "1") return " <ANSI>";  // byte-wise, a shorter text first on a common prefix
  return {};
}

// Leading blanks bring each tag to six characters, so the closing brackets line up. An unlisted
// number counts as DOS.
TextView MultitaskerTag(int16_t multitasker) {
  switch (multitasker) {
    case 1: return " <WIN>";
    case 2: return "  <DV>";
    case 3: return "<DDOS>";
    case 4: return " <PCM>";
    case 5: return "<OS/2>";
    default: return " <DOS>";
  }
}

void FillMessages(DoorMessages& m, const CallerInfo& caller) {
  m[1] = "\f" + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  m[2] = "\xFE ESC to End Chat Mode" + kCrLf;
  m[3] = kCrLf + "Hello " + caller.UserName + ", this is the Sysop." + kCrLf;
  m[4] = "";
  m[5] = "";
  m[6] = kCrLf + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  m[7] = kCrLf + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[8] = kCrLf + "**** User inactivity timeout, Hanging Up...";
  m[9] = "ERROR: ";
  m[10] = "\fPress S to Stop or P to Pause" + kCrLf;
  m[11] = "\fPress P to Pause" + kCrLf;
  m[12] = "P";
  m[13] = "S";
  m[14] = " Hanging Up...";
  m[15] = "No Carrier, Communication Lost.";
  m[16] = kCrLf + kCrLf + "Data file not found." + kCrLf;
  m[17] = "  Returning to BBS...";
  m[18] = "Exceeded  ";
  m[19] = kCrLf + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  m[20] = "More Y/N ? ";
  m[21] = "Y";
  m[22] = "N";
  m[23] = Text(12, '\b');
  m[25] = " Paused   ";
  m[26] = kCrLf + "The Sysop has shelled to DOS...";
  m[27] = "Sysop DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
  m[28] = kCrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[29] = kCrLf + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  m[30] = caller.UserName;
  m[31] = caller.Location;
  m[32] = caller.BaudText;
  m[33] = caller.PortText;
  m[34] = caller.GraphicsText;
  m[35] = caller.MinutesText;
  m[36] = "Local Mode";
  m[37] = " min. ";
}

void FillSettings(DoorSettings& s) {
  constexpr int16_t kValues[] = {55, 15, 120, 18, 72, 23, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42};
  // The array starts at 0 and the settings at 1: element 1 gets 55, element 18 gets 42.
  for (int element = 1; element <= 18; ++element) s[element] = kValues[element - 1];
  s[setting::kIdleRelease] = 1;  // element 19 (local AVATAR) is left unassigned, so 0
}

}  // namespace

Text StatusTitle(TextView graphicsText, int16_t multitasker) {
  Text title = " VORN SIGN UP 1.00 \xFE By Pelwarrickston";
  // Padding comes first: replace throws when its start lies past the end of the text.
  title.resize(kTitleWidth, ' ');
  Overwrite(title, kEmulationTagColumn, EmulationTag(graphicsText));
  Overwrite(title, kMultitaskerTagColumn, MultitaskerTag(multitasker));
  return title;
}

DoorTables FillDoorTables(const CallerInfo& caller, int16_t multitasker) {
  DoorTables tables;
  FillMessages(tables.messages, caller);
  FillSettings(tables.settings);
  tables.messages[slot::kStatusTitle] = StatusTitle(caller.GraphicsText, multitasker);
  return tables;
}

}  // namespace vorn
