// A test BBS: it keeps a door directory (the five screen files, the player
// list, drop files), gives each caller a PTY line, starts the built door
// for that caller as a BBS would, plays the caller on the line's master and,
// when the door has a console, shows that console in tmux. Every wait is a
// bounded poll of a screen, a file or the process.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/harness/CallerTerminal.h"
#include "tests/e2e/harness/CallerWalk.h"
#include "tests/e2e/harness/Process.h"
#include "tests/e2e/harness/SysopConsole.h"

namespace vorn::e2e {

// A scratch tree: door/ holds what a sysop installs, each session a folder of its own.
class DoorDirectory {
 public:
  DoorDirectory();
  DoorDirectory(const DoorDirectory&) = delete;
  DoorDirectory& operator=(const DoorDirectory&) = delete;
  ~DoorDirectory();

  const std::string& Path() const { return door_; }
  std::string NewScratch() const;  // a fresh folder beside the door directory
  void Write(const std::string& relative, std::string_view bytes) const;  // parents created
  std::string Read(const std::string& relative) const;                   // empty when absent

 private:
  std::string root_;
  std::string door_;
};

std::string ReadFile(const std::string& path);  // empty when absent
// The last 32 bytes of a screen file: once they arrived, the file was shown.
std::string ScreenFileEnd(std::string_view bytes);
std::string Fixture(const std::string& name);  // bytes of tests/e2e/fixtures/<name>
// `size` bytes of coloured block art in 79-column CR LF lines, as a big screen file;
// its last 32 bytes occur nowhere else in it.
std::string BlockArt(size_t size);
std::string DoorSys(std::string_view name, std::string_view minutes, std::string_view graphics = "GR");
// Whether `text`, shown on a terminal, could act on it: a control byte other
// than LF, DEL, or a C1 control in UTF-8.
bool ActsOnATerminal(std::string_view text);

enum class ConsoleKind {
  kTmux,        // caller on VORN_COM1 = the PTY slave, console = the tmux pane the door runs in
  kTmuxDevice,  // as kTmux, but the door starts outside tmux with VORN_CONSOLE = the pane's
                // terminal, which is then not its controlling terminal
  kHeadless,    // caller on VORN_COM1 = the PTY slave, VORN_CONSOLE=none
  kStdio,       // caller on standard input and output (the PTY is the door's terminal), VORN_COM1 unset
};

// How the caller's line reaches the door.
enum class LineHandOver {
  kNamed,            // VORN_COM1 names the PTY slave (or, with kStdio, the door's terminal is the line)
  kInheritedPty,     // the PTY slave inherited as kHandedLine, named by nothing but the drop file
  kInheritedSocket,  // one end of a socket pair inherited as kHandedLine, likewise
};

// The descriptor number an inherited line has in the door (the DOOR32.SYS fixture names it).
inline constexpr int kHandedLine = 5;

struct DoorOptions {
  ConsoleKind console = ConsoleKind::kTmux;
  std::string dropFilePath = "DOOR.SYS";  // as the BBS passes it, relative to the door directory; empty: local mode
  std::optional<std::string> dropFile = DoorSys("John Caller", "30");  // none: the test put one there
  LineHandOver line = LineHandOver::kNamed;  // an inherited line only with kHeadless
  LineDevice device = LineDevice::kPty;  // kNamed with kStdio: a socket as the door's standard input and output
  bool telnet = false;  // the PTY line speaks telnet (VORN_COM1=telnet:<slave>)
  bool utf8 = false;    // VORN_CHARSET=utf8, and the caller's terminal takes UTF-8
  bool vt = false;      // VORN_TERMINAL=vt (with utf8 it is so anyway)
  bool probe = false;   // VORN_CHARSET left unset: the probe picks what is not set
  bool formFeedIsLineFeed = false;  // the caller's terminal is an xterm-style one
  bool callerAnswers = true;        // the caller's terminal answers the door's requests
  bool pyte = false;  // pyte is the caller's terminal (UTF-8, FF a line feed), not libvterm
  std::vector<std::string> environment = {};  // NAME=VALUE for the door
  std::string program = {};  // a build of the door to start instead of the shipped one (a benchmark's baseline)
  std::string consoleKeysBeforeStart = {};    // typed into the tmux pane before the door starts (kTmux)
  int consoleColumns = 80;
  int consoleRows = 25;
  TmuxServer* tmux = nullptr;  // kTmux: the console on this shared server (80 x 25), not one of its own
  std::string consoleSocket = {};  // kStdio or kHeadless: VORN_CONSOLE=listen:<it>, for sysops to attach to
};

// The sysop's shell for tests ($SHELL): a bash with the prompt kTestShellPrompt
// and no start-up files of the user's, which notes its process id in shell.pid
// in the door directory.
inline constexpr const char* kTestShellPrompt = "vsh$";  // PS1 is this and a blank, which a captured row drops
void UseTestShell(const DoorDirectory& directory, DoorOptions& options);

// The environment that tells the door its line: VORN_COM1, VORN_CHARSET and VORN_TERMINAL.
std::vector<std::string> LineEnvironment(const std::string& line, const DoorOptions& options);

class DoorSession : public CallerWalk {
 public:
  // A file-size limit (bytes) applies to every file the door writes, set as
  // a sysop would with prlimit --fsize.
  DoorSession(DoorDirectory& directory, DoorOptions options = {},
              std::optional<size_t> fileSizeLimit = std::nullopt);
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;
  ~DoorSession() override;

  CallerLine& Line() { return line_; }
  CallerTerminal& Caller() { return line_.Screen(); }
  SysopConsole& Console() { return *console_; }
  bool HasConsole() const { return console_ != nullptr; }

  bool CallerSees(std::string_view utf8, Milliseconds timeout = kScreenWait);
  bool ConsoleSees(std::string_view utf8, Milliseconds timeout = kScreenWait);
  bool ConsoleRowShows(int row, std::string_view utf8, Milliseconds timeout = kScreenWait);
  void CallerTypes(std::string_view bytes) override { line_.Send(bytes); }
  void SysopAlt(char key) { console_->SendAlt(key); }

  size_t Received() const override { return line_.Received().size(); }
  bool ReceivedSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait) override {
    return line_.WaitForBytesSince(since, bytes, timeout);
  }

  pid_t DoorPid() const override { return doorPid_; }
  const rusage* Usage() const;  // the door's resource use once it ended, when it is our direct child
  void SignalDoor(int signal);
  bool Running() override;
  // The door's exit status once its process ended within the time; none
  // otherwise (or when a signal killed it).
  std::optional<int> WaitForEnd(Milliseconds timeout = kScreenWait);

  std::string OnTheWire(std::string_view bytes) const override;

  bool LineSettingsRestored() const;     // the PTY's termios as before the start
  bool ConsoleSettingsRestored() const;  // `stty -g` in the pane after == before
  std::string ScreenDifference() const;  // rows 1-23 of caller and console; empty when alike
  bool ScreensAgree(Milliseconds timeout = kScreenWait);
  std::string Describe() const;          // both screens and the door's log, for failure messages
  std::string Log() const;               // what the door wrote to its standard error

 private:
  std::vector<std::string> DoorArguments() const;
  std::string DoorCommand() const;  // the same, quoted for sh
  std::string EnvironmentAssignments() const;  // the line's and the options' environment, for sh
  void StartInTmux();
  void TypeBeforeStart();
  void StartDirect();
  std::string ConsoleSettings() const;  // `stty -g` of the console device (kTmuxDevice)
  const DoorDirectory& Directory() const override { return directory_; }
  void Pump() override { line_.Pump(Milliseconds(10)); }
  bool DoorEnded();
  std::optional<int> WrapperStatus();

  DoorDirectory& directory_;
  DoorOptions options_;
  std::optional<size_t> fileSizeLimit_;
  std::string scratch_;
  CallerLine line_;
  termios lineBefore_{};
  std::unique_ptr<SysopConsole> console_;
  std::unique_ptr<ChildProcess> child_;  // the door, when it is our child
  std::unique_ptr<ProcessWatch> inTmux_;  // the door, when tmux runs it
  pid_t doorPid_ = -1;
  std::optional<int> endStatus_;
  std::string consoleBefore_;  // kTmuxDevice
};

}  // namespace vorn::e2e
