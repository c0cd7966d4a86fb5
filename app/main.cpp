// vornsign: started by a BBS with the path of its drop file; no path means
// local mode on the console alone. Every end exits with status 0.
#include "app/SignUpDoor.h"
#include "platform/posix/PosixMachine.h"

int main(int argc, char** argv) {
  vorn::PosixMachine machine;
  return vorn::RunSignUpDoor(machine, vorn::DropFilePath(argc, argv));
}
