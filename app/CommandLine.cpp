/*
 * Builds the texts for the program's own options and returns them; printing is left to the caller.
 * The usage text and the refusal of a long path share TooLongPathReason, so both name the same
 * limit.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "platform/DosFiles.h"

namespace vorn {
namespace {

constexpr std::string_view kVersion = "vornsign (VORN SIGN UP) 1.00\n";

// The environment part lands between two lines of the list, so it must end in a newline and should
// be indented like the SHELL line after it. The port 8437 is written out here and has to change
// together with kDefaultBoardPort.
Text Usage(TextView environment) {
  return "Usage: vornsign [DROPFILE]\n"
         "       vornsign --attach SOCKET | NODE | FOLDER NODE\n"
         "       vornsign --who [FOLDER]\n"
         "       vornsign --board [FOLDER] [--port N | --socket PATH]\n"
         "       vornsign --check [FOLDER]\n"
         "       vornsign --help | --version\n"
         "\n"
         "VORN SIGN UP, a BBS door: callers register as players, view the player\n"
         "list and read an information screen. Start it in the door directory (the\n"
         "screen files and PLAYERS.LST) with the path of the BBS's drop file; with\n"
         "no path it runs in local mode on the console alone.\n"
         "\n"
         "Drop files, known by name: DORINFO*.DEF, DOOR.SYS, DOOR32.SYS, INFO.BBS,\n"
         "CALLINFO.BBS, SF*.DAT, CHAIN.TXT, PCBOARD.SYS. The path is taken in upper\n"
         "case; " + TooLongPathReason() + ".\n"
         "\n"
         "Environment:\n" +
         Text(environment) +
         "  SHELL                              the sysop's shell for Alt-J (/bin/sh)\n"
         "\n"
         "Options:\n"
         "  --attach SOCKET  be the sysop's console for a call started with\n"
         "                   VORN_CONSOLE=listen:SOCKET or VORN_LISTEN=SOCKET;\n"
         "                   Ctrl-] detaches\n"
         "  --attach [FOLDER] NODE  the same for that node's socket (/run/vornsign)\n"
         "  --who [FOLDER]   the calls whose sockets are in FOLDER (/run/vornsign)\n"
         "  --board [FOLDER] the calls of FOLDER (/run/vornsign) in the sysop's browser,\n"
         "                   on 127.0.0.1 port 8437 (--port N; 0 for any free one)\n"
         "                   or on a Unix socket (--socket PATH); prints the address\n"
         "                   to open once\n"
         "  --check [FOLDER] look over the door folder (.) and the VORN_ settings\n"
         "  --help           this text\n"
         "  --version        the version\n"
         "\n"
         "Every end of a call exits with status 0. See vornsign(1).\n";
}

}  // namespace

std::optional<Text> OptionAnswer(int argc, const char* const* argv, TextView environment) {
  // Guards the read of argv[1] and demands that the option stand alone: "--help" followed by
  // another word is not answered here.
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help") return Usage(environment);
  if (option == "--version") return Text(kVersion);
  return std::nullopt;
}

// Starts in lower case and has no full stop, because Usage sets it after a semicolon and adds the
// stop itself. The number comes from kLongestDosPath, so the text follows the constant.
Text TooLongPathReason() {
  return "a path longer than " + std::to_string(kLongestDosPath) +
         " characters is refused, as DOS takes none longer";
}

}  // namespace vorn
