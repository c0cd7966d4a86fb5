#include "platform/posix/PosixMachine.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/ProgramEnd.h"
#include "platform/posix/CallLog.h"
#include "platform/posix/ErrorLine.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/SysopNotices.h"
#include "platform/posix/shell/ConsoleShellEndpoint.h"
#include "platform/posix/shell/ShellRelay.h"
#include "platform/posix/console/TerminalInfo.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kRenderIntervalMicros = 30'000;  // redraws during output come at most this often
// The console is read for keys at most this often by the polls of a screen
// file (every 12 bytes); a wait reads it as soon as it wakes.
constexpr int64_t kKeyReadIntervalMicros = 1'000;
constexpr int16_t kColourAdapter = 7;
constexpr int16_t kMonochromeAdapter = 1;

bool IsFossilLine(const LineSetting& setting) { return setting.kind != LineKind::kDevice; }

// A descriptor from the drop file is outside input: it is taken only when it
// is open and came with the program. Every descriptor the door opens itself
// is close-on-exec, so an open one without that flag was inherited.
bool IsInheritedDescriptor(int32_t descriptor) {
  if (descriptor < 0) return false;
  const int flags = ::fcntl(descriptor, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

timespec AsTimespec(int64_t micros) {
  return {static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000 * 1000)};
}

}  // namespace

PosixMachine::PosixMachine() : PosixMachine(SettingsFromEnvironment()) {}

PosixMachine::PosixMachine(PosixSettings settings) : settings_(std::move(settings)) {
  InstallSignalHandlers();
  BlankRows(video_, 1, kScreenRows, 7);
}

// ---- the caller's line ---------------------------------------------------

int16_t PosixMachine::FossilInit(int16_t fossilPort) {
  if (fossilPort < 0) return 0;
  return IsFossilLine(settings_.LineFor(fossilPort + 1)) ? kFossilSignature : 0;
}

// A negative descriptor is the host's word that the caller is on standard
// input and output, where the host speaks telnet with the caller itself; a
// number the door did not inherit is a mistake of the host's set-up, which
// the sysop hears about instead of "No Carrier".
void PosixMachine::SerialAdoptLine(int16_t port, int32_t descriptor, bool telnet) {
  if (descriptor < 0) {
    settings_.AdoptStandardIo(port);
  } else if (IsInheritedDescriptor(descriptor)) {
    settings_.AdoptLine(port, descriptor, telnet);
  } else {
    settings_.AdoptLine(port, kNoDescriptor, telnet);
    const LineSetting adopted = settings_.LineFor(port);
    if (adopted.kind == LineKind::kDescriptor && adopted.descriptor == kNoDescriptor) {
      lineUnusable_ = "DOOR32.SYS names descriptor " + std::to_string(descriptor) +
                      " for the caller's line, which the BBS did not hand to the door";
    }
  }
}

int16_t PosixMachine::PortForLocalDropFile() {
  localDropFile_ = true;
  return settings_.ConsoleNamed() ? 0 : static_cast<int16_t>(settings_.StandardIoPort());
}

void PosixMachine::SerialOpen(int16_t port, int16_t& irq, int16_t dataBits, int16_t parity, int32_t speed,
                              int16_t handshake, int16_t useFossil) {
  if (port != 0) {
    if (useFossil != 0) irq = FossilInit(static_cast<int16_t>(port - 1));
    line_.Open(settings_.LineFor(port), {dataBits, parity, speed, handshake, settings_.charset});
    if (!lineUnusable_ && !line_.Refusal().empty()) lineUnusable_ = line_.Refusal();
    if (lineUnusable_) NoticeForSysop(*lineUnusable_);
  }
  localCall_ = port == 0;
  ChooseConsole();
  if (localCall_ && !console_.Active()) EndLocalCallWithoutConsole();
}

// Nobody on either side: the sysop is told why, and the program ends at once.
void PosixMachine::EndLocalCallWithoutConsole() {
  const Text why = localDropFile_ ? "Local mode (the drop file names no port) needs the console VORN_CONSOLE names, "
                                    "and " + *settings_.console + " cannot be opened as a terminal."
                                  : "Local mode (no drop file given) needs a console terminal, and there is none.";
  NoticeForSysop(why);
  if (localDropFile_) ReportCallEnd({why, {}, {}, 0});
  EndProgram(0);
}

// No redraw here: the caller gets a text before the local screen has taken
// it, and PrintLocal's cursor move that follows asks for the redraw.
void PosixMachine::SerialSend(std::string_view text) {
  CheckSignals();
  line_.Send(text);
  CheckSignals();
}

int16_t PosixMachine::SerialCharsWaiting() {
  CheckSignals();
  return line_.CharsWaiting();
}

// The console is the only side of a local call: its going is the call's end.
int16_t PosixMachine::SerialCarrierLost() {
  CheckSignals();
  if (localCall_) return localCallHungUp_ || console_.HungUp() ? 1 : 0;
  return line_.CarrierLost() ? 1 : 0;
}

// ---- the console -----------------------------------------------------------

void PosixMachine::ChooseConsole() {
  if (consoleChosen_) return;
  consoleChosen_ = true;
  if (settings_.Headless()) return;
  if (settings_.console) {
    console_.Open(*settings_.console);
  } else if (TerminalMayBeTheConsole() && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && !line_.Uses(IdentityOf(STDIN_FILENO)) &&
             !line_.Uses(IdentityOf(STDOUT_FILENO))) {
    console_.Open("");
  }
  if (console_.Active() && line_.Uses(console_.Identity())) console_.Restore();  // never the caller's line
}

// Standard input and output are the sysop's in local mode, and while the
// line is elsewhere. A line that cannot be used is nowhere: the caller the
// host meant may well be on that terminal.
bool PosixMachine::TerminalMayBeTheConsole() const { return localCall_ || line_.InputDescriptor() >= 0; }

void PosixMachine::RenderNow() {
  if (!console_.Active() && !watchers_.Watched()) return;
  console_.Render(video_, cursorRow_, cursorColumn_);
  watchers_.Publish(video_, cursorRow_, cursorColumn_);
  lastRenderAt_ = MonotonicMicros();
}

void PosixMachine::RenderSoon() {
  if ((console_.Active() || watchers_.Watched()) && MonotonicMicros() - lastRenderAt_ >= kRenderIntervalMicros) {
    RenderNow();
  }
}

void PosixMachine::SetConsoleCursor(int16_t row, int16_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  RenderSoon();
}

int16_t PosixMachine::VideoAdapterType() {
  if (!adapter_) {
    const bool mayHaveConsole = settings_.console ? !settings_.Headless() : ::isatty(STDOUT_FILENO) != 0;
    const bool monochrome = mayHaveConsole && LookUpTerminalTraits(STDOUT_FILENO).depth == ColourDepth::kMonochrome;
    adapter_ = monochrome ? kMonochromeAdapter : kColourAdapter;
  }
  return *adapter_;
}

void PosixMachine::PumpLocalKeys(bool readNow) {
  const int64_t now = MonotonicMicros();
  if (readNow || now - keysReadAt_ >= kKeyReadIntervalMicros) {
    console_.ReadKeys(keys_);
    watchers_.ReadKeys(keys_);
    keysReadAt_ = now;
  }
  keys_.ResolveTimeouts(now);
}

int16_t PosixMachine::AltKeyState() {
  CheckSignals();
  PumpLocalKeys();
  return keys_.HasKey() && keys_.NextKey().alt ? 0 : -1;
}

int16_t PosixMachine::ReadBiosKey() {
  CheckSignals();
  PumpLocalKeys();
  if (!keys_.HasKey()) return 0;
  const PcKey key = keys_.TakeKey();
  lastKeySource_ = key.source;
  return key.value;
}

int16_t PosixMachine::LocalKeyWaiting() {
  CheckSignals();
  PumpLocalKeys();
  return keys_.HasKey() ? -1 : 0;
}

// ---- time and idling -------------------------------------------------------

int32_t PosixMachine::TickCount() {
  CheckSignals();
  return TicksAtTimeOfDay(clock_.TimeOfDayMicros());
}

// Keys and the caller's bytes wait meanwhile; console output still goes out.
void PosixMachine::WaitTicks(int16_t count) {
  const int64_t deadline = MonotonicMicros() + MicrosUntilTickChanges(clock_.TimeOfDayMicros(), count);
  for (;;) {
    const SignalsHeld held;
    CheckSignals();
    RenderNow();
    const int64_t left = deadline - MonotonicMicros();
    if (left <= 0) return;
    SleepAtMost(held, left, std::nullopt);
  }
}

void PosixMachine::IdleUntil(int32_t dueTick, WakeOn wake) {
  const SignalsHeld held;
  CheckSignals();
  RenderNow();
  PumpLocalKeys(true);
  if (keys_.HasKey() || (wake == WakeOn::kInput && line_.HasBufferedInput())) return;
  // Even with no time left the line and the console are looked at once, so
  // every idle brings fresh news of a hang-up.
  SleepAtMost(held, std::max<int64_t>(MicrosUntilIdleEnds(dueTick), 0), wake);
  PumpLocalKeys(true);
}

// Until the due tick, or sooner: the next tick where a serial device's DCD
// can only be read, not waited for (so a lost carrier is still seen within
// a tick), or where every tick is to wake; a lone Escape's wait on the
// console; the hello due from a connection to the console socket.
int64_t PosixMachine::MicrosUntilIdleEnds(int32_t dueTick) {
  const int64_t timeOfDay = clock_.TimeOfDayMicros();
  int64_t wait = MicrosUntilTick(timeOfDay, dueTick);
  if (settings_.wakeEveryTick || line_.CarrierNeedsPolling()) {
    wait = std::min(wait, MicrosUntilTickChanges(timeOfDay, 1));
  }
  if (const auto deadline = keys_.Deadline()) wait = std::min(wait, std::max<int64_t>(*deadline - MonotonicMicros(), 0));
  if (const auto hello = watchers_.HelloDeadline()) wait = std::min(wait, std::max<int64_t>(*hello - MonotonicMicros(), 0));
  return wait;
}

// One sleep of at most `micros`, with the held signals let in: it ends on a
// signal, on the console taking output that waits for it, on the close of
// the caller's standard output where that is a descriptor of its own, and,
// as `wake` says, on console keys and the caller's line (without `wake`, on
// neither).
void PosixMachine::SleepAtMost(const SignalsHeld& held, int64_t micros, std::optional<WakeOn> wake) {
  pollfd watch[3 + WatcherHub::kMaxWaits];
  nfds_t count = 0;
  const bool lineWakes = wake == WakeOn::kInput && line_.InputDescriptor() >= 0;
  if (lineWakes) watch[count++] = {line_.InputDescriptor(), POLLIN, 0};
  if (line_.SeparateOutputDescriptor() >= 0) watch[count++] = {line_.SeparateOutputDescriptor(), 0, 0};  // its close
  const nfds_t consoleAt = count;
  if (console_.Active()) {
    const short keys = wake ? POLLIN : 0;
    watch[count++] = {console_.Descriptor(), static_cast<short>(keys | (console_.HasUnwrittenOutput() ? POLLOUT : 0)), 0};
  }
  const nfds_t watchersAt = count;
  count += watchers_.AddWaits(watch + watchersAt, wake.has_value());
  const timespec timeout = AsTimespec(micros);
  if (::ppoll(watch, count, &timeout, held.Unblocked()) > 0) {
    // Fresh news of input, and a gone caller must not wake every later wait at once.
    if (std::any_of(watch, watch + consoleAt, [](const pollfd& line) { return line.revents != 0; })) line_.ProbeHangUp();
    const bool consoleHungUp = consoleAt < watchersAt && (watch[consoleAt].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    if (consoleHungUp) console_.ProbeHangUp();
    watchers_.HandleWaits(watch + watchersAt, count - watchersAt, keys_);
    watchers_.Publish(video_, cursorRow_, cursorColumn_);  // a watcher just attached sees the screen at once
  }
  CheckSignals();
}

// SIGTERM or SIGINT ends the program; SIGHUP is whichever terminal hung up.
// Once a signal's end is under way, the report of the call's end reads the
// clock without ending the program a second time.
void PosixMachine::CheckSignals() {
  if (endingForSignal_) return;
  if (EndRequested()) {
    endingForSignal_ = true;
    EndProgramForSignal(EndRequestedBy());
  }
  if (TakeHangUp()) TakeHangUpSignal();
}

// A hang-up that shows on neither terminal is taken as the caller's: the
// line's, or the local call's own.
void PosixMachine::TakeHangUpSignal() {
  const bool lineHungUp = line_.ProbeHangUp();
  const bool consoleHungUp = console_.ProbeHangUp();
  if (lineHungUp || consoleHungUp) return;
  if (localCall_) {
    localCallHungUp_ = true;
  } else {
    line_.MarkLost();
  }
}

// ---- shell, errors, the end ------------------------------------------------

// The shell runs where the key that asked for it was typed. The local
// console stays in the call's raw mode: the picture with the banner and the
// cursor at the prompt's row is drawn whole, the shell's PTY is relayed over
// it, and afterwards the console is drawn anew; an attached console is sent
// the picture, then the shell's bytes, and afterwards a whole screen. The
// caller's line is never part of the relay. An end or a hang-up that came
// meanwhile is acted on once the shell has been hung up.
void PosixMachine::RunShell() {
  CheckSignals();
  if (lastKeySource_ != kLocalConsole) {
    const auto attached = watchers_.StartShell(lastKeySource_, video_, cursorRow_, cursorColumn_);
    if (!attached) return;
    RelayShellTo(*attached);
    watchers_.EndShell(lastKeySource_);
  } else {
    if (!console_.Active()) return;
    console_.RenderCompletely(video_, cursorRow_, cursorColumn_);
    ConsoleShellEndpoint sysop(console_);
    RelayShellTo(sysop);
    console_.RedrawAll();
  }
  RenderNow();
  CheckSignals();
}

// A SIGHUP while the shell runs: when the caller's line, still there until
// now, reports the hang-up itself (its terminal hung up, as a controlling
// terminal's hang-up signals), the shell runs on until the sysop leaves it,
// and the call then ends as carrier loss. Any other SIGHUP ends the shell
// and is then taken as it is outside the shell.
void PosixMachine::RelayShellTo(SysopEndpoint& sysop) {
  const auto hangUpEndsShell = [this] { return line_.InputDescriptor() < 0 || !line_.ProbeHangUp(); };
  if (RunRelayedShell(settings_.shell, sysop, hangUpEndsShell) == ShellEnd::kHangUpSignal) TakeHangUpSignal();
}

// Standard error is the sysop's unless it is the caller's line, the console,
// or a terminal or socket the caller may be on.
bool PosixMachine::StandardErrorIsTheSysops() const {
  const std::optional<FileIdentity> errors = IdentityOf(STDERR_FILENO);
  return errors && !line_.Uses(errors) && !SameFile(errors, console_.Identity()) &&
         !StandardErrorSharesAStreamOfTheCaller();
}

void PosixMachine::ReportRegistration(const RegistrationReport& report) {
  if (CallLogUsable()) AppendRegistrationLog(*settings_.callLog, report);
}

void PosixMachine::NoticeForSysop(TextView line) {
  if (StandardErrorIsTheSysops()) {
    WriteNoticeToStandardError(line);
  } else if (console_.Active()) {
    noticesForConsole_.emplace_back(line);
  } else {
    WriteNoticeToSystemLog(line);
  }
}

// On the console VORN_CONSOLE names, else where a notice goes.
void PosixMachine::ShowErrorLine(std::string_view line) {
  if (settings_.ConsoleNamed() && ShowErrorLineOnTerminal(*settings_.console, line)) return;
  if (StandardErrorIsTheSysops()) {
    ShowErrorLineOn(STDERR_FILENO, line);
  } else {
    WriteNoticeToSystemLog(line);
  }
}

// The console socket opens with the first description, which names the
// node that a socket per node is placed by.
void PosixMachine::DescribeCall(const CallSummary& summary) {
  if (!callDescribed_ && settings_.listenPath) {
    if (const auto refusal = watchers_.Listen(ConsoleSocketPath(*settings_.listenPath, summary.node))) {
      NoticeForSysop(*refusal);
    }
  }
  callDescribed_ = true;
  watchers_.Describe(summary);
}

void PosixMachine::TellSysop(const CallEndReport& notice) {
  NoticeForSysop(notice.how);
  WriteCallLog(notice);
}

// A log that cannot be written is left as it is: the call has ended either
// way. A call whose handed-over line could never be used ended for that.
void PosixMachine::ReportCallEnd(const CallEndReport& report) {
  callEnd_ = report;
  if (lineUnusable_) callEnd_->how = *lineUnusable_;
  WriteCallLog(*callEnd_);
}

void PosixMachine::WriteCallLog(const CallEndReport& report) {
  if (CallLogUsable()) AppendCallLog(*settings_.callLog, report);
}

// A log another user could redirect is not written to, and the sysop is
// told why, once.
bool PosixMachine::CallLogUsable() {
  if (!settings_.callLog) return false;
  const auto refusal = CallLogRefusal(*settings_.callLog);
  if (refusal && !callLogRefusalTold_) NoticeForSysop("the call log is not written (" + *refusal + ")");
  callLogRefusalTold_ = callLogRefusalTold_ || refusal;
  return !refusal;
}

// How the call ended, then the notices kept for the console.
Text PosixMachine::ConsoleClosingLines() const {
  Text lines = callEnd_ ? ConsoleCallEndLine(*callEnd_) : Text();
  for (const Text& notice : noticesForConsole_) {
    if (!lines.empty()) lines += "\r\n";
    lines += ShownForSysop(notice);
  }
  return lines;
}

// The console as found, then the closing lines under what the sysop's
// terminal had, since the last notice went with the call's screen.
void PosixMachine::RestoreTerminals() {
  RenderNow();
  watchers_.EndCall(callEnd_ ? TextView(callEnd_->how) : TextView(), video_, cursorRow_, cursorColumn_);
  console_.Restore(ConsoleClosingLines());
  line_.Close();
}

}  // namespace vorn
