// What the BBS host that started the door tells about the caller's line in
// the environment it gives its doors, so that the door needs no setting
// under it. Synchronet marks every program it runs for a node with SBBSNODE
// and SBBSNNUM (a sysop's shell may hold SBBSCTRL, never these); a socket
// it hands over is its own passthru, on which it keeps the telnet protocol
// itself. TERM names the terminal on the door's standard input and output.
// Only the host and the sysop set these; nothing a caller sends reaches them.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

struct HostSigns {
  bool synchronet = false;
  std::string term;  // empty when unset

  // Synchronet writes each line of a door's standard error into its log
  // after the program's file name ("vornsign: ..."), so the door's own name
  // there would stand twice.
  bool NamesTheDoorInItsLog() const { return synchronet; }
};

HostSigns HostSignsFromEnvironment();

// True for the names of terminals that take FF as a line feed and wrap late
// (xterm and everything that calls itself so); a BBS terminal's names
// (Synchronet's pc3, ansi, syncterm) and an empty name are not.
bool NamesVtTerminal(std::string_view term);

}  // namespace vorn
