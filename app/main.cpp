// vornsign: started by a BBS with the path of its drop file; no path means
// local mode on the console alone. Every end exits with status 0, and so do
// --help and --version, which print their text and touch nothing else.
// `vornsign --attach <socket>` is the sysop's console for a call started
// with VORN_CONSOLE=listen:<socket>; --attach without one socket gives its
// usage line and status 1, as the console's other failures do.
#include <cstdio>
#include <string_view>

#include "app/CommandLine.h"
#include "app/SignUpDoor.h"
#include "app/AttachClient.h"
#include "platform/posix/PosixMachine.h"

int main(int argc, char** argv) {
  if (const auto answer = vorn::OptionAnswer(argc, argv)) {
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--attach") {
    if (argc == 3) return vorn::RunAttachClient(argv[2]);
    std::fputs("Usage: vornsign --attach SOCKET\n", stderr);
    return 1;
  }
  vorn::PosixMachine machine;
  return vorn::RunSignUpDoor(machine, vorn::DropFilePath(argc, argv));
}
