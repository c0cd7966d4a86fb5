// The application's side of the hand-over: the door's values for the two
// tables, with the caller's data and the status title's two tags.
#pragma once

#include <cstdint>

#include "door/core/DoorTables.h"
#include "dropfile/DropFile.h"

namespace vorn {

struct DoorTables {
  DoorMessages messages;
  DoorSettings settings;
};

// The status title with the emulation tag at column 66 and the multitasker
// tag at column 74; always 80 characters.
Text StatusTitle(TextView graphicsText, int16_t multitasker);

DoorTables FillDoorTables(const CallerInfo& caller, int16_t multitasker);

}  // namespace vorn
