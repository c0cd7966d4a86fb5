#include "app/CommandLine.h"

#include <string_view>

#include "platform/DosFiles.h"

namespace vorn {
namespace {

constexpr std::string_view kVersion = "vornsign (VORN SIGN UP) 1.00\n";

Text Usage() {
  return "Usage: vornsign [DROPFILE]\n"
         "       vornsign --attach SOCKET | NODE | FOLDER NODE\n"
         "       vornsign --who [FOLDER]\n"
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
         "Environment:\n"
         "  VORN_COM<n>=stdio|fd:<N>|<device>  the caller's line for COM port n (stdio)\n"
         "  VORN_COM<n>=telnet:stdio|telnet:fd:<N>  the same, speaking telnet\n"
         "  VORN_CHARSET=cp437|utf8            the caller's character set (cp437)\n"
         "  VORN_INPUT=auto                    keys in UTF-8 or CP437 alike (so under\n"
         "                                     a host that runs the door on a PTY, or\n"
         "                                     Synchronet)\n"
         "  VORN_TERMINAL=bbs|vt               the caller's terminal (vt with utf8, and\n"
         "                                     on a host's PTY with TERM=xterm* or\n"
         "                                     under Synchronet)\n"
         "  VORN_CONSOLE=<terminal>|none       the sysop's console (the terminal on\n"
         "                                     standard input when it is not the line)\n"
         "  VORN_CONSOLE=listen:<socket>       no console; sysops attach with --attach\n"
         "  VORN_CONSOLE=listen:<folder>/      a socket per node, <folder>/node<N>\n"
         "  VORN_LISTEN=<socket>               sysops attach there too, beside the console\n"
         "  VORN_LOG=<file>                    append one line per call's end\n"
         "  SHELL                              the sysop's shell for Alt-J (/bin/sh)\n"
         "\n"
         "Options:\n"
         "  --attach SOCKET  be the sysop's console for a call started with\n"
         "                   VORN_CONSOLE=listen:SOCKET or VORN_LISTEN=SOCKET;\n"
         "                   Ctrl-] detaches\n"
         "  --attach [FOLDER] NODE  the same for that node's socket (/run/vornsign)\n"
         "  --who [FOLDER]   the calls whose sockets are in FOLDER (/run/vornsign)\n"
         "  --check [FOLDER] look over the door folder (.) and the VORN_ settings\n"
         "  --help           this text\n"
         "  --version        the version\n"
         "\n"
         "Every end of a call exits with status 0. See vornsign(1).\n";
}

}  // namespace

std::optional<Text> OptionAnswer(int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view option = argv[1];
  if (option == "--help") return Usage();
  if (option == "--version") return Text(kVersion);
  return std::nullopt;
}

Text TooLongPathReason() {
  return "a path longer than " + std::to_string(kLongestDosPath) +
         " characters is refused, as DOS takes none longer";
}

}  // namespace vorn
