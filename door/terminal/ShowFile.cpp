#include "door/terminal/ShowFile.h"

#include <cstdio>

#include "door/core/OutputPath.h"
#include "platform/DosFiles.h"

namespace vorn {

// Minimal display until the full screen-file part lands.
int16_t FEXIST(TextView name) { return FileExists(name) != 0 ? 1 : 0; }

void FileNotFoundNotice(DoorState& door) { PrintLine(door, door.messages[16]); }

void PurgeOutput(DoorState&) {}

void PauseDisplay(DoorState&) {}

void ShowFile(DoorState& door, TextView name, int16_t flag) {
  if (FEXIST(name) == 0) return FileNotFoundNotice(door);
  PrintLine(door, door.messages[flag == kPauseOnlyDisplay ? 11 : 10]);
  std::FILE* file = OpenDosFileForReading(name);
  if (file == nullptr) return;
  char block[12];
  for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) PrintText(door, TextView(block, n));
  std::fclose(file);
}

}  // namespace vorn
