// vornsign: started by a BBS with the path of its drop file; no path means
// local mode on the console alone. Every end exits with status 0, and so do
// --help and --version, which print their text and touch nothing else.
// The sysop's own commands: `vornsign --attach` is the console for a call
// started with VORN_CONSOLE=listen:, by its socket or its node; `--who`
// lists the calls of a folder of sockets; `--check` looks over the door's
// folder and settings. Given the wrong words they print
// their usage line and end with status 1, as their other failures do.
#include <cstdio>
#include <string>
#include <string_view>

#include "app/AttachClient.h"
#include "app/CommandLine.h"
#include "app/DoorSocket.h"
#include "app/SetupCheck.h"
#include "app/SignUpDoor.h"
#include "app/WhoClient.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/PosixMachine.h"
#include "platform/posix/PosixSettings.h"

namespace {

bool IsNodeNumber(std::string_view word) {
  return !word.empty() && word.find_first_not_of("0123456789") == std::string_view::npos;
}

// --attach SOCKET, --attach NODE (in the default folder) or --attach FOLDER NODE.
int Attach(int argc, char** argv) {
  if (argc == 3) {
    const std::string word = argv[2];
    return vorn::RunAttachClient(vorn::RealKernel(),
                                 IsNodeNumber(word) ? vorn::NodeSocketPath(vorn::kDefaultSocketFolder, word) : word);
  }
  if (argc == 4 && IsNodeNumber(argv[3])) {
    return vorn::RunAttachClient(vorn::RealKernel(), vorn::NodeSocketPath(argv[2], argv[3]));
  }
  std::fputs("Usage: vornsign --attach SOCKET | NODE | FOLDER NODE\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answer = vorn::OptionAnswer(argc, argv, vorn::SettingsHelp())) {
    std::fwrite(answer->data(), 1, answer->size(), stdout);
    return 0;
  }
  const std::string_view command = argc >= 2 ? argv[1] : "";
  if (command == "--attach") return Attach(argc, argv);
  if (command == "--check") {
    if (argc <= 3) return vorn::RunSetupCheck(argc == 3 ? argv[2] : ".");
    std::fputs("Usage: vornsign --check [FOLDER]\n", stderr);
    return 1;
  }
  if (command == "--who") {
    if (argc <= 3) return vorn::RunWho(vorn::RealKernel(), argc == 3 ? argv[2] : vorn::kDefaultSocketFolder);
    std::fputs("Usage: vornsign --who [FOLDER]\n", stderr);
    return 1;
  }
  vorn::PosixMachine machine;
  return vorn::RunSignUpDoor(machine, vorn::DropFilePath(argc, argv));
}
