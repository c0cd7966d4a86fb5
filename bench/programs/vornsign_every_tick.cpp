// The door for the waiting benchmarks' baseline, built only beside them: the
// shipped program, but every idle ends at the next tick, as a door that
// looks at everything once a tick waits.
#include "app/CommandLine.h"
#include "app/SignUpDoor.h"
#include "platform/posix/PosixMachine.h"

int main(int argc, char** argv) {
  vorn::PosixSettings settings = vorn::SettingsFromEnvironment();
  settings.wakeEveryTick = true;
  vorn::PosixMachine machine(settings);
  return vorn::RunSignUpDoor(machine, vorn::DropFilePath(argc, argv));
}
