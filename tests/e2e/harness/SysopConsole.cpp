/*
 * Drives tmux through its command line: each operation builds arguments, runs one tmux command to
 * its end and reads what it printed, so no connection is held between calls. TmuxServer puts its
 * socket and settings file before each command. SysopConsole goes through server_, which points at
 * own_ or at a shared server that must outlive the console.
 */
#include "tests/e2e/harness/SysopConsole.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vorn::e2e {
namespace {

const std::vector<std::string> kUtf8Locale = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};

// The bytes are read as unsigned, so 0xc3 gives "c3 " and not a sign-extended value cut to fit the
// buffer.
std::string Hex(std::string_view bytes) {
  std::string out;
  char buffer[4];
  for (unsigned char b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x", b);
    out += buffer;
    out += ' ';
  }
  return out;
}

// For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
// line is erased.
std::string TrimRight(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

}  // namespace

TmuxServer::TmuxServer(const std::string& directory)
    : socket_(directory + "/tmux.socket"), config_(directory + "/tmux.conf") {
  // The temporary stream closes at the end of this statement, so the settings are on disk before
  // the first tmux command starts the server.
  std::ofstream(config_) << "set -g status off\nset -g remain-on-exit on\nset -g default-terminal screen\n"
                            "set -g history-limit 0\n";
}

TmuxServer::~TmuxServer() { Run({"kill-server"}); }

CommandResult TmuxServer::Run(std::vector<std::string> args) const {
  args.insert(args.begin(), {"tmux", "-S", socket_, "-f", config_});
  return RunCommand(args, kUtf8Locale);
}

std::string TmuxServer::NewSession(const std::string& command, int columns, int rows) {
  const std::string name = "door" + std::to_string(++sessions_);
  if (Run({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", name, command}).status != 0) {
    throw std::runtime_error("tmux did not start");
  }
  return name;
}

pid_t TmuxServer::Pid() const { return std::stoi(Run({"display-message", "-p", "#{pid}"}).output); }

SysopConsole::SysopConsole(const std::string& scratchDirectory, const std::string& command, int columns, int rows)
    : own_(std::make_unique<TmuxServer>(scratchDirectory)),
      server_(own_.get()),
      session_(own_->NewSession(command, columns, rows)) {}

SysopConsole::SysopConsole(TmuxServer& shared, const std::string& command)
    : server_(&shared), session_(shared.NewSession(command)) {}

SysopConsole::~SysopConsole() { KillServer(); }

void SysopConsole::KillServer() const {
  if (own_) {
    Tmux({"kill-server"});
  } else {
    Tmux({"kill-session", "-t", session_});
  }
}

std::string SysopConsole::TerminalPath() const {
  std::string path = Tmux({"display-message", "-p", "-t", session_, "#{pane_tty}"}).output;
  path.erase(path.find_last_not_of('\n') + 1);
  return path;
}

void SysopConsole::Resize(int columns, int rows) const {
  Tmux({"resize-window", "-t", session_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

std::vector<std::string> SysopConsole::Capture() const {
  std::istringstream lines(Tmux({"capture-pane", "-p", "-N", "-t", session_}).output);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(TrimRight(line));
  // Makes the count 25 whatever the pane's height, so callers can index rows unchecked: a shorter
  // capture gains empty rows, a taller one loses its last.
  rows.resize(25);
  return rows;
}

std::string SysopConsole::Row(int row) const { return Capture()[row - 1]; }

std::string SysopConsole::ScreenText() const {
  std::string text;
  for (const std::string& row : Capture()) text += row + "\n";
  return text;
}

// With -H tmux takes each argument as a hex byte, so ESC j goes as 1b 6a and no text is mistaken
// for a key name.
void SysopConsole::SendBytes(std::string_view bytes) const {
  std::vector<std::string> args = {"send-keys", "-t", session_, "-H"};
  std::istringstream hex(Hex(bytes));
  for (std::string b; hex >> b;) args.push_back(b);
  Tmux(args);
}

bool SysopConsole::ShowsAcrossWraps(std::string_view utf8) const {
  return Tmux({"capture-pane", "-p", "-J", "-t", session_}).output.find(utf8) != std::string::npos;
}

bool SysopConsole::Shows(std::string_view utf8) const {
  for (const std::string& row : Capture())
    if (row.find(utf8) != std::string::npos) return true;
  return false;
}

// tmux hands the pipe command to a shell, hence the quoted file name.
void SysopConsole::KeepOutputIn(const std::string& file) const {
  if (Tmux({"pipe-pane", "-o", "-t", session_, "cat >> " + ShellQuoted(file)}).status != 0) {
    throw std::runtime_error("tmux pipe-pane failed");
  }
}

}  // namespace vorn::e2e
