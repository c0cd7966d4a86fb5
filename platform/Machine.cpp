#include "platform/Machine.h"

namespace vorn {

void ClearConsole(Machine& machine) {
  BlankRows(machine.Video(), 1, 24, 7);
  machine.SetConsoleCursor(0, 0);
}

}  // namespace vorn
