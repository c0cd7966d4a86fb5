#include "door/supervision/SysopChat.h"

namespace vorn {

// Placeholder until the chat lands.
void SysopChat(DoorState&) {}

}  // namespace vorn
