// ShowFile sends a screen file's bytes raw, 12 at a time, each block through
// PrintText (so the clock is stepped) and followed by at most one key read,
// so a pause or stop takes effect within 12 bytes. It never idles. The file
// is held by a unique_ptr: any output or poll may end the program by
// throwing, and the file is closed on that way out as well. A missing file
// gives the caller the not-found notice and tells the sysop which file it is.
#include "door/terminal/ShowFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "door/core/OutputPath.h"
#include "door/supervision/CallClock.h"
#include "door/supervision/CallEnds.h"
#include "door/terminal/KeyInput.h"
#include "platform/DosFiles.h"

namespace vorn {
namespace {

constexpr size_t kBlockBytes = 12;
// The file is read this many blocks at a time; a short read comes only at
// its end or at an error, so every block but the last holds 12 bytes.
constexpr size_t kBlocksPerRead = 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ScreenFile = std::unique_ptr<std::FILE, FileCloser>;

// A file that cannot be read further ends the display as its end would.
void SendBlocks(DoorState& door, std::FILE* file, DisplayKind kind) {
  Text bytes(kBlockBytes * kBlocksPerRead, '\0');
  for (;;) {
    const size_t count = std::fread(bytes.data(), 1, bytes.size(), file);
    if (count == 0) return;
    for (size_t at = 0; at < count; at += kBlockBytes) {
      PrintText(door, TextView(bytes.data() + at, std::min(kBlockBytes, count - at)));
      if (door.DisplayKeysEnabled && InputWaiting(door) != 0 && CheckDisplayKey(door, kind)) return;
    }
    if (count < bytes.size()) return;
  }
}

}  // namespace

void ShowFile(DoorState& door, TextView name, int16_t flag) {
  UpdateStatus(door, 0);
  if (FEXIST(door.machine.Files(), name) == 0) {
    TellSysop(door, "screen file " + Text(name) + " is not in the door folder");
    return FileNotFoundNotice(door);
  }
  const DisplayKind kind = flag == kPauseOnlyDisplay ? DisplayKind::kPauseOnly : DisplayKind::kPauseOrStop;
  PrintLine(door, door.messages[kind == DisplayKind::kPauseOnly ? slot::kPauseOnlyPrompt : slot::kPauseOrStopPrompt]);
  const ScreenFile file(OpenDosFileForReading(door.machine.Files(), name));
  if (file) SendBlocks(door, file.get(), kind);
}

int16_t FEXIST(Kernel& files, TextView name) { return FileExists(files, name) != 0 ? 1 : 0; }

void FileNotFoundNotice(DoorState& door) {
  PrintLine(door, door.messages[slot::kNotFoundNotice]);
  door.machine.WaitTicks(door.settings[setting::kNotFoundTicks]);
}

void PurgeOutput(DoorState& door) {
  if (door.PortMode == kFossilPort) door.machine.FossilPurgeOutput(static_cast<int16_t>(door.ComPort - 1));
}

}  // namespace vorn
