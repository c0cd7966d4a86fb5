// Shows the known test screen through the POSIX machine on the terminal it
// runs in, then idles until the key q (or SIGTERM) ends it.
#include "platform/ProgramEnd.h"
#include "platform/posix/PosixMachine.h"
#include "tests/posix/KnownScreen.h"

int main() {
  vorn::PosixMachine machine;
  try {
    int16_t irq = 0;
    machine.SerialOpen(0, irq, 0, 0, 0, 0, 0);  // local: the terminal here is the console
    vorn::testing::FillKnownScreen(machine.Video());
    machine.SetConsoleCursor(9, 4);
    while (machine.ReadBiosKey() != 'q') machine.GiveUpTimeSlice();
  } catch (const vorn::ProgramEnd&) {
  }
  machine.RestoreTerminals();
  return 0;
}
