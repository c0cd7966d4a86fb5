/*
 * Starts the door on a caller's line, in a tmux pane or as a direct child, and lets a test watch
 * both screens, signal the door and learn how it ended. DoorDirectory holds a temporary copy of
 * the door's folder, and DoorSession writes the drop file there, notes the line's settings and
 * only then starts the door. From then on the waits poll a condition and call Pump between checks.
 * The end is recorded once, in endStatus_, by Running; in a pane it comes from files the wrapper
 * script leaves in the scratch folder, so the order of that script's steps matters.
 */
#include "tests/e2e/harness/BbsHarness.h"

#include <signal.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/line/LineLayers.h"

namespace vorn::e2e {
namespace fs = std::filesystem;
namespace {

// What a terminal in its normal mode echoes for typed bytes: control characters as ^X.
std::string EchoOf(std::string_view typed) {
  // Adding 64 turns a control byte into the letter shown after the caret: ESC is 27, and 27 + 64 =
  // 91 is '[', so it is expected as ^[.
  std::string echo;
  for (char c : typed) {
    if (static_cast<unsigned char>(c) < 0x20) {
      echo += '^';
      c = static_cast<char>(c + 64);
    }
    echo += c;
  }
  return echo;
}

std::string DoorLog(const std::string& scratch) { return scratch + "/door.log"; }
std::string DoorStatusFile(const std::string& scratch) { return scratch + "/door.status"; }

}  // namespace

// A file that is missing or cannot be opened gives an empty string, not an error. The polls on pid
// and status files count on this, as they begin before the file is there.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ScreenFileEnd(std::string_view bytes) {
  // At most the last 32 bytes; a shorter text is given whole, as the min keeps the start from
  // going below zero.
  return std::string(bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 32)));
}

bool ActsOnATerminal(std::string_view text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // C1 controls in UTF-8 are C2 followed by 80 to 9F, which the mask E0 picks out: C2 9B counts,
    // while C2 A0, a no-break space, gives A0 and does not. A C2 at the very end of the text is
    // not counted.
    const bool c1 = byte == 0xC2 && at + 1 < text.size() && (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0x80;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) return true;
  }
  return false;
}

DoorDirectory::DoorDirectory() {
  // mkdtemp writes the chosen name over the X's in place, so it needs a writable string. The
  // door's folder lies one level below this root, which leaves room beside it for scratch folders
  // the door does not find among its own files.
  std::string pattern = (fs::temp_directory_path() / "vorn-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  root_ = pattern;
  door_ = root_ + "/door";
  fs::create_directory(door_);
  const fs::path screens = fs::path(VORN_SOURCE_DIR) / "screens";
  if (fs::exists(screens)) {
    for (const auto& entry : fs::directory_iterator(screens)) fs::copy(entry.path(), door_ / entry.path().filename());
  }
}

DoorDirectory::~DoorDirectory() {
  // A test may have taken permissions off the door's folder, and its files could then not be
  // removed, so the owner's are added back first. Errors go into a code because a destructor must
  // not throw.
  std::error_code ignored;
  fs::permissions(door_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

std::string DoorDirectory::NewScratch() const {
  std::string path = root_ + "/session-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return path;
}

void DoorDirectory::Write(const std::string& relative, std::string_view bytes) const {
  // Missing folders on the way are made and an existing file is replaced. The path has to be
  // relative: joined to an absolute one, door_ would be dropped and the file written outside the
  // door's folder.
  const fs::path path = fs::path(door_) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DoorDirectory::Read(const std::string& relative) const { return ReadFile(fs::path(door_) / relative); }

std::string Fixture(const std::string& name) {
  const fs::path path = fs::path(VORN_SOURCE_DIR) / "tests/e2e/fixtures" / name;
  // ReadFile would turn a misspelt name into an empty string, and the test would go on with an
  // empty fixture, so a missing file stops it here.
  if (!fs::exists(path)) throw std::runtime_error("no fixture " + path.string());
  return ReadFile(path);
}

std::string BlockArt(size_t size) {
  // These 33 bytes are one more than ScreenFileEnd takes, so the end it cuts from this art lies
  // wholly within this line and cannot match earlier output.
  const std::string end = "\x1b[0m -- end of the block art --\r\n";  // unlike any line before it
  std::string art;
  for (unsigned line = 0; art.size() < size; ++line) {
    // Eight runs of 9 characters and the 7 after them make 79 columns, so a line does not wrap on
    // an 80 column screen. Colours and shades move on by one with each line, so neighbouring lines
    // differ.
    for (unsigned run = 0; run < 8; ++run) {
      art += "\x1b[" + std::to_string(30 + (line + run) % 8) + ";" + std::to_string(40 + run % 8) + "m";
      art += std::string(9, static_cast<char>(0xB0 + (line + run) % 4));
    }
    art += "\x1b[0m\xDB\xDC\xDF\xFE\xFE\xFE\xFE\r\n";
  }
  // The loop leaves at least size bytes, so this only shortens, and with the end line the result
  // is exactly size bytes. The size must be at least 33, since the subtraction is unsigned. The
  // cut may fall inside a colour sequence; the ESC that opens the end line starts a new one.
  art.resize(size - end.size());
  return art + end;
}

std::string DoorSys(std::string_view name, std::string_view minutes, std::string_view graphics) {
  // A line's place gives it its meaning, so adding or dropping an entry shifts those after it. The
  // name is the 10th line, the minutes the 19th and the graphics the 20th; the 1800 on the 18th
  // stays the same whatever minutes are passed.
  const std::string lines[] = {"COM1:",  "38400",      "8",          "1",           "N",        "Y",   "Y",
                               "Y",      "Y",          std::string(name), "Springfield", "555-0100", "555-0101", "",
                               "30",     "12",         "01/02/25",   "1800",        std::string(minutes),
                               std::string(graphics)};
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

void UseTestShell(const DoorDirectory& directory, DoorOptions& options) {
  directory.Write("shell.rc", std::string("PS1='") + kTestShellPrompt + " '\n");
  // The script writes its pid and then execs bash, so shell.pid holds the pid of the shell itself.
  // The file is named without a folder and lands in the directory the script is started in.
  directory.Write("shell.sh", "#!/bin/sh\necho $$ > shell.pid\nexec /bin/bash --noprofile --rcfile shell.rc\n");
  fs::permissions(directory.Path() + "/shell.sh", fs::perms::owner_exec, fs::perm_options::add);
  // The session takes its own copy of the options when it is built, so this has to be called
  // before that.
  options.environment.push_back("SHELL=" + directory.Path() + "/shell.sh");
}

// A set character set brings the terminal kind of before the probe: the
// calls here are of the byte stream the door has always sent, unless a test
// asks for the probe or sets the character set itself.
std::vector<std::string> PinnedCharset(const DoorOptions& options) {
  const bool setByTest = std::any_of(options.environment.begin(), options.environment.end(),
                                     [](const std::string& variable) { return variable.starts_with("VORN_CHARSET="); });
  if (options.probe || setByTest) return {};
  return {options.utf8 ? "VORN_CHARSET=utf8" : "VORN_CHARSET=cp437"};
}

std::vector<std::string> LineEnvironment(const std::string& line, const DoorOptions& options) {
  // The line is a device path or the word stdio; with telnet set, stdio becomes
  // VORN_COM1=telnet:stdio.
  std::vector<std::string> environment = {"VORN_COM1=" + std::string(options.telnet ? "telnet:" : "") + line};
  const std::vector<std::string> pinned = PinnedCharset(options);
  environment.insert(environment.end(), pinned.begin(), pinned.end());
  if (options.vt) environment.push_back("VORN_TERMINAL=vt");
  return environment;
}

DoorSession::DoorSession(DoorDirectory& directory, DoorOptions options, std::optional<size_t> fileSizeLimit)
    : directory_(directory),
      options_(std::move(options)),
      fileSizeLimit_(fileSizeLimit),
      line_(options_.line == LineHandOver::kInheritedSocket ? LineDevice::kSocket : options_.device) {
  // From here on options_ is read, as the parameter has been moved from. The initialiser of line_
  // reads it too, so options_ must stay declared before line_ in the class. An inherited socket
  // makes the line a socket whatever device was asked for.
  if (options_.utf8) line_.Screen().TakeUtf8();
  if (options_.formFeedIsLineFeed) line_.Screen().TakeFormFeedAsLineFeed();
  if (!options_.callerAnswers) line_.NeverAnswer();
  if (options_.pyte) line_.Screen().TakePyte();
  scratch_ = directory_.NewScratch();
  if (options_.dropFile) directory_.Write(options_.dropFilePath, *options_.dropFile);
  // Taken before the door starts, since LineSettingsRestored compares the line with it afterwards.
  if (line_.IsTerminal()) lineBefore_ = line_.SlaveTermios();
  if (options_.console == ConsoleKind::kTmux) {
    StartInTmux();
  } else {
    StartDirect();
  }
}

DoorSession::~DoorSession() {
  // Only a door in a pane is killed here, and only when its end was not yet recorded; inTmux_ is
  // null for a direct child.
  if (inTmux_ && !endStatus_) inTmux_->Signal(SIGKILL);
}

std::string DoorSession::EnvironmentAssignments() const {
  std::vector<std::string> environment = LineEnvironment(line_.SlavePath(), options_);
  // The test's own variables come after the harness's, and in a shell the later of two assignments
  // to one name holds.
  environment.insert(environment.end(), options_.environment.begin(), options_.environment.end());
  std::string assignments;
  for (const std::string& variable : environment) {
    // Only the value is quoted, because the shell takes a word as an assignment only when its name
    // and equals sign are unquoted. Each variable must contain an equals sign; without one the
    // whole word would be quoted and run as a command.
    const size_t equals = variable.find('=');
    assignments += variable.substr(0, equals + 1) + ShellQuoted(variable.substr(equals + 1)) + " ";
  }
  return assignments;
}

// The door as the BBS starts it, under prlimit when a file-size limit is
// asked for (prlimit runs the door in its own process, so the pid stays).
std::vector<std::string> DoorSession::DoorArguments() const {
  std::vector<std::string> argv;
  if (fileSizeLimit_) argv = {"/usr/bin/prlimit", "--fsize=" + std::to_string(*fileSizeLimit_), "--"};
  argv.insert(argv.end(), {options_.program.empty() ? VORN_DOOR_BINARY : options_.program, options_.dropFilePath});
  return argv;
}

std::string DoorSession::DoorCommand() const {
  std::string command;
  for (const std::string& argument : DoorArguments()) command += (command.empty() ? "" : " ") + ShellQuoted(argument);
  return command;
}

// The wrapper outlives a hang-up of the pane (its tmux server killed) to
// record the door's status; the door itself gets the signal as it would.
void DoorSession::StartInTmux() {
  const std::string script = scratch_ + "/run.sh";
  std::string holdStart;  // until the keys before the start are typed
  if (!options_.consoleKeysBeforeStart.empty()) {
    // A handshake in two files: the script creates ready and then waits until TypeBeforeStart has
    // created go.
    holdStart = ": > " + ShellQuoted(scratch_ + "/ready") + "\nwhile [ ! -e " + ShellQuoted(scratch_ + "/go") +
                " ]; do sleep 0.05; done\n";
  }
  // The HUP trap runs a no-op instead of ignoring the signal, since an ignored signal would stay
  // ignored in the door while a caught one returns to its default there. The door's status is
  // saved before stty runs, which would overwrite it. The status file comes last and by rename, so
  // once it can be read, stty.after is complete too.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "trap : HUP\n"
                        << "cd " << ShellQuoted(directory_.Path()) << " || exit 125\n"
                        << "stty -g > " << ShellQuoted(scratch_ + "/stty.before") << "\n"
                        << holdStart
                        << EnvironmentAssignments() << "LANG=C.UTF-8 LC_ALL=C.UTF-8 "
                        << "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " << ShellQuoted(scratch_ + "/door.pid") << " "
                        << DoorCommand() << " 2> "
                        << ShellQuoted(DoorLog(scratch_)) << "\n"
                        << "status=$?\n"
                        << "stty -g > " << ShellQuoted(scratch_ + "/stty.after") << "\n"
                        << "echo $status > " << ShellQuoted(scratch_ + "/status.part") << " && mv "
                        << ShellQuoted(scratch_ + "/status.part") << " " << ShellQuoted(DoorStatusFile(scratch_)) << "\n"
                        // The pane lives on, as the sysop's shell would: a dead pane's notice
                        // would scroll the door's last line away.
                        << "exec sleep 300\n";
  const std::string command = "sh " + ShellQuoted(script);
  // A tmux passed in the options is used without consoleColumns and consoleRows, which apply only
  // to a console made here.
  console_ = options_.tmux ? std::make_unique<SysopConsole>(*options_.tmux, command)
                           : std::make_unique<SysopConsole>(scratch_, command, options_.consoleColumns,
                                                             options_.consoleRows);
  if (!options_.consoleKeysBeforeStart.empty()) TypeBeforeStart();
  const fs::path pidFile = scratch_ + "/door.pid";
  std::string pid;
  // The pid file is empty for a moment after the shell creates it, so the newline is what shows a
  // whole number. If the script could not enter the door's folder it has exited with 125, no pid
  // comes, and the start fails below.
  PollUntil(kScreenWait, [&] { return (pid = ReadFile(pidFile)).ends_with('\n'); }, [&] { Pump(); });
  if (!pid.ends_with('\n')) throw std::runtime_error("the door did not start in tmux");
  doorPid_ = std::stoi(pid);
  inTmux_ = std::make_unique<ProcessWatch>(doorPid_);
}

// The keys are typed once the pane waits and released once their echo
// shows, so they wait in the terminal's input when the door opens it.
void DoorSession::TypeBeforeStart() {
  const bool waiting = PollUntil(kScreenWait, [&] { return fs::exists(scratch_ + "/ready"); }, [&] { Pump(); });
  console_->SendBytes(options_.consoleKeysBeforeStart);
  const std::string echo = EchoOf(options_.consoleKeysBeforeStart);
  if (!waiting || !ConsoleSees(echo)) throw std::runtime_error("the keys before the start were not typed");
  std::ofstream(scratch_ + "/go") << "go\n";
}

void DoorSession::StartDirect() {
  const int log = ::open(DoorLog(scratch_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ChildLaunch launch;
  launch.argv = DoorArguments();
  launch.directory = directory_.Path();
  launch.errors = log;
  // Without a console of its own the door runs headless, or listens for sysops to attach.
  const std::string noConsole =
      options_.consoleSocket.empty() ? "VORN_CONSOLE=none" : "VORN_CONSOLE=listen:" + options_.consoleSocket;
  // A line handed over as a descriptor is passed as kHandedLine and no VORN_COM1 is set, so the
  // door has to learn of it from its drop file. Its standard output goes to the log, through the
  // same open file as its errors, so the two do not overwrite each other.
  if (options_.line != LineHandOver::kNamed) {
    launch.environment = PinnedCharset(options_);
    launch.environment.push_back(noConsole);
    launch.output = log;
    launch.handed = line_.SlaveFd();
    launch.handedAs = kHandedLine;
  } else if (options_.console == ConsoleKind::kStdio) {
    // Here the line is both standard input and output. Only a terminal can be a controlling
    // terminal, so a socket line is not marked as one. VORN_CONSOLE is set only when a console
    // socket was asked for.
    launch.input = launch.output = line_.SlaveFd();
    launch.inputIsControllingTerminal = line_.IsTerminal();
    launch.environment = LineEnvironment("stdio", options_);
    if (!options_.consoleSocket.empty()) launch.environment.push_back(noConsole);
  } else if (options_.console == ConsoleKind::kTmuxDevice) {
    // The pane runs nothing but a sleep, which keeps its terminal open for the door to use by
    // path. Its settings are read before the door starts, for ConsoleSettingsRestored to compare.
    console_ = std::make_unique<SysopConsole>(scratch_, "exec sleep 1000000", options_.consoleColumns,
                                              options_.consoleRows);
    consoleBefore_ = ConsoleSettings();
    launch.environment = LineEnvironment(line_.SlavePath(), options_);
    launch.environment.insert(launch.environment.end(), {"VORN_CONSOLE=" + console_->TerminalPath(), "TERM=screen",
                                                         "LANG=C.UTF-8", "LC_ALL=C.UTF-8"});
    launch.output = log;
  } else {
    launch.environment = LineEnvironment(line_.SlavePath(), options_);
    launch.environment.push_back(noConsole);
    launch.output = log;
  }
  launch.environment.insert(launch.environment.end(), options_.environment.begin(), options_.environment.end());
  child_ = std::make_unique<ChildProcess>(launch);
  doorPid_ = child_->Pid();
  ::close(log);
}

// Gives up early when the door has ended: nothing more will come.
bool DoorSession::CallerSees(std::string_view utf8, Milliseconds timeout) {
  // The poll also succeeds when the door has ended, so its result does not say whether the text
  // came. One more Pump takes in what was still on its way, and the screen is then asked again.
  PollUntil(timeout, [&] { return Caller().Shows(utf8) || !Running(); }, [&] { Pump(); });
  Pump();
  return Caller().Shows(utf8);
}

bool DoorSession::ConsoleSees(std::string_view utf8, Milliseconds timeout) {
  // Unlike CallerSees this does not stop when the door ends, because the pane lives on after it.
  // There must be a console: a headless session has none.
  return PollUntil(timeout, [&] { return console_->Shows(utf8); }, [&] { Pump(); });
}

bool DoorSession::ConsoleRowShows(int row, std::string_view utf8, Milliseconds timeout) {
  return PollUntil(timeout, [&] { return console_->Row(row).find(utf8) != std::string::npos; }, [&] { Pump(); });
}

std::string DoorSession::OnTheWire(std::string_view bytes) const {
  const LineCharset charset = options_.utf8 ? LineCharset::kUtf8 : LineCharset::kCp437;
  // UTF-8 implies the VT terminal even when vt is not set. The layers are built anew on each call,
  // so no state carries over from bytes encoded earlier.
  const LineTerminal terminal = options_.utf8 || options_.vt ? LineTerminal::kVt : LineTerminal::kBbs;
  LineLayers layers(
      {std::string(options_.telnet ? kTelnetProtocol : kRawProtocol), LineSetTo(charset, LineInput::kAsOutput, terminal)});
  std::string wire;
  layers.Encode(bytes, wire);
  return wire;
}

// Null for a door in tmux, and for a direct child until Running or WaitForEnd has recorded its
// end.
const rusage* DoorSession::Usage() const { return child_ && endStatus_ ? &child_->Usage() : nullptr; }

void DoorSession::SignalDoor(int signal) {
  if (child_) {
    child_->Signal(signal);
  } else {
    inTmux_->Signal(signal);
  }
}

bool DoorSession::DoorEnded() { return child_ ? !child_->Running() : inTmux_->Ended(); }

// The wrapper shell in the pane reaps the door, records the console's
// settings, then the door's status. tmux's own record of the pane's exit is
// not used: its server at times never reaps the pane's process, and the
// status then never shows.
std::optional<int> DoorSession::WrapperStatus() {
  std::string status;
  // The door's process is gone a little before the wrapper has written its status, hence this
  // second wait. Any content will do, as the file appears complete by its rename.
  PollUntil(kScreenWait, [&] { return !(status = ReadFile(DoorStatusFile(scratch_))).empty(); }, [&] { Pump(); });
  if (status.empty()) return std::nullopt;
  return std::stoi(status);
}

// The end counts from the door's process ending; reading its status after
// that is the harness's own bookkeeping.
bool DoorSession::Running() {
  if (endStatus_) return false;
  if (!DoorEnded()) return true;
  if (child_) {
    // A direct child killed by a signal is kept as a negative number, so SIGKILL, 9, gives -1009.
    // In a pane the wrapper's shell reports the same death as 128 + 9 = 137, an ordinary status,
    // and -1 means that no status came.
    endStatus_ = child_->ExitStatus().value_or(-1000 - child_->TermSignal().value_or(0));
  } else {
    endStatus_ = WrapperStatus().value_or(-1);
  }
  return false;
}

std::optional<int> DoorSession::WaitForEnd(Milliseconds timeout) {
  // Empty both when the time ran out and when the recorded status is negative, as for a direct
  // child killed by a signal; Describe tells the two apart. In a pane the call may outlast the
  // timeout, since Running then waits for the wrapper's status.
  if (!PollUntil(timeout, [&] { return !Running(); }, [&] { Pump(); })) return std::nullopt;
  if (*endStatus_ < 0) return std::nullopt;
  return endStatus_;
}

bool DoorSession::LineSettingsRestored() const {
  if (!line_.IsTerminal()) throw std::logic_error("a socket line has no settings to restore");
  return SameTermios(lineBefore_, line_.SlaveTermios());
}

std::string DoorSession::ConsoleSettings() const {
  return RunCommand({"stty", "-g", "-F", console_->TerminalPath()}).output;
}

bool DoorSession::ConsoleSettingsRestored() const {
  // If both readings had failed they would be equal and empty, so an empty one from before counts
  // as not restored. In a pane stty.after is written only after the door has ended, so wait for
  // the end before asking.
  if (options_.console == ConsoleKind::kTmuxDevice) return !consoleBefore_.empty() && ConsoleSettings() == consoleBefore_;
  const std::string before = ReadFile(scratch_ + "/stty.before");
  return !before.empty() && before == ReadFile(scratch_ + "/stty.after");
}

std::string DoorSession::ScreenDifference() const {
  const std::vector<std::string> console = console_->Capture();
  std::string difference;
  // Rows count from 1 and the captured lines from 0, so row 1 is compared with console[0]. Only
  // rows 1 to 23 are compared, and the capture must hold at least that many. An empty result means
  // that they agree.
  for (int row = 1; row <= 23; ++row) {
    const std::string caller = line_.Screen().Row(row);
    if (caller != console[row - 1]) {
      difference += "row " + std::to_string(row) + "\n  caller:  [" + caller + "]\n  console: [" + console[row - 1] + "]\n";
    }
  }
  return difference;
}

bool DoorSession::ScreensAgree(Milliseconds timeout) {
  // The two screens are not updated at the same moment, so a difference counts only if it lasts
  // until the timeout.
  return PollUntil(timeout, [&] { return ScreenDifference().empty(); }, [&] { Pump(); });
}

std::string DoorSession::Log() const { return ReadFile(DoorLog(scratch_)); }

std::string DoorSession::Describe() const {
  std::string text = "caller's screen:\n" + line_.Screen().ScreenText();
  if (console_) text += "console:\n" + console_->ScreenText();
  // This reports only what Running has recorded and does not look again, so a door that has ended
  // since the last check is still described as not seen to end.
  text += endStatus_ ? "the door ended with status " + std::to_string(*endStatus_) + "\n" : "the door was not seen to end\n";
  return text + "door's log:\n" + ReadFile(DoorLog(scratch_));
}

}  // namespace vorn::e2e
