// The caller's side of the line: a PTY whose master is the caller's modem
// and whose slave the door opens, and libvterm as the caller's ANSI-BBS
// terminal (code page 437 glyphs, or UTF-8 for a caller on a UTF-8 terminal;
// form feed clears the screen as BBS terminals do, or is a line feed for a
// caller on an xterm-style terminal), or pyte in its place. Everything the
// door sends is also kept as raw bytes.
#pragma once

#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tests/e2e/harness/Process.h"
#include "tests/e2e/harness/PyteTerminal.h"

namespace vorn::e2e {

// Bounds for what the harness waits on (screens, the door's start, its end):
// generous, for a loaded machine and a sanitizer build; a passing test leaves
// each wait as soon as its condition holds.
inline constexpr Milliseconds kScreenWait{20000};

class CallerTerminal {
 public:
  CallerTerminal();
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;
  ~CallerTerminal();

  // Feeds what the door sent; the terminal's answers are handed to `reply`.
  void Feed(std::string_view bytes);
  void TakeUtf8() { utf8Caller_ = true; }  // bytes above 127 are UTF-8, not CP437
  void TakeFormFeedAsLineFeed() { vtCaller_ = true; }  // an xterm-style terminal, not a BBS one
  // pyte is the caller's terminal from now on: it draws, answers and shows the screen.
  void TakePyte() { pyte_ = std::make_unique<PyteTerminal>(); }
  std::string TakeReplies();
  std::string Row(int row) const;       // 1-based, UTF-8, trailing blanks removed
  std::string ScreenText() const;       // rows 1 to 23, one line each
  bool Shows(std::string_view utf8) const;
  int BackgroundAt(int row, int column) const;  // ANSI colour index, -1 for the default (libvterm's screen only)

 private:
  VTerm* vt_;
  VTermScreen* screen_;
  bool utf8Caller_ = false;
  bool vtCaller_ = false;
  std::unique_ptr<PyteTerminal> pyte_;
};

enum class LineDevice {
  kPty,     // a PTY: the master is the caller's modem, the slave the door's line
  kSocket,  // a connected socket pair, as a telnet server hands a door its caller
  kTcp,     // a TCP connection over loopback, as systemd's Accept=yes or socat's EXEC with nofork hands it
};

class CallerLine {
 public:
  explicit CallerLine(LineDevice device = LineDevice::kPty);
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;
  ~CallerLine();

  const std::string& SlavePath() const { return slavePath_; }  // empty for a socket
  int SlaveFd() const { return slave_; }
  bool IsTerminal() const { return device_ == LineDevice::kPty; }
  termios SlaveTermios() const;  // the line's settings as the door would find them (a PTY only)

  void Send(std::string_view bytes);  // the caller types
  void Pump(Milliseconds wait);       // reads what arrived within `wait` into the terminal
  // Waits until `done` holds, reading the door's output meanwhile, so that a
  // full line never holds the door up.
  bool PumpUntil(const std::function<bool()>& done, Milliseconds timeout = kScreenWait);
  void KeepBytesOnly() { feedTerminal_ = false; }  // benchmarks: take the bytes, draw nothing
  void NeverAnswer() { answers_ = false; }          // a terminal that answers no request
  void ForgetReceived() { received_.clear(); }     // benchmarks: a long run keeps no history
  bool WaitFor(std::string_view utf8, Milliseconds timeout = kScreenWait);
  bool WaitForBytesSince(size_t since, std::string_view bytes, Milliseconds timeout = kScreenWait);
  bool Quiet(Milliseconds quiet, Milliseconds timeout = kScreenWait);  // nothing arrived for `quiet`
  void Close();                       // the caller's side goes away: carrier lost
  void HangUp();                      // vhangup() of the line: every open descriptor of it is cut

  CallerTerminal& Screen() { return terminal_; }
  const CallerTerminal& Screen() const { return terminal_; }
  const std::string& Received() const { return received_; }

 private:
  LineDevice device_;
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string received_;
  bool feedTerminal_ = true;
  bool answers_ = true;
  std::chrono::steady_clock::time_point lastReceived_ = std::chrono::steady_clock::now();
  CallerTerminal terminal_;
};

bool SameTermios(const termios& a, const termios& b);

}  // namespace vorn::e2e
