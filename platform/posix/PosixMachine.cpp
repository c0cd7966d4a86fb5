#include "platform/posix/PosixMachine.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/ProgramEnd.h"
#include "platform/TimerSlack.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/posix/CallLog.h"
#include "platform/posix/ErrorLine.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/ShownForSysop.h"
#include "platform/posix/SysopNotices.h"
#include "platform/posix/shell/ShellRelay.h"
#include "platform/posix/console/TerminalInfo.h"
#include "platform/posix/TickClock.h"

namespace vorn {
namespace {

constexpr int64_t kRenderIntervalMicros = 30'000;  // redraws during output come at most this often
// A send waits for room on a full line while the line takes bytes; once it
// has taken none for this long, the door goes on and its bytes wait queued,
// so no end of the call waits on a caller who stopped reading.
constexpr int64_t kSendPatienceMicros = 1'000'000;
constexpr int16_t kColourAdapter = 7;
constexpr int16_t kMonochromeAdapter = 1;
constexpr int kShellNoticeColour = 7;  // light grey on black, as the shell's own text

// Where a host that runs the door on the caller's terminal put the caller.
bool IsStandardIo(Kernel& kernel, const std::optional<FileIdentity>& file) {
  return SameFile(file, IdentityOf(kernel, STDIN_FILENO)) || SameFile(file, IdentityOf(kernel, STDOUT_FILENO));
}

bool IsFossilLine(const LineSetting& setting) { return setting.kind != LineKind::kDevice; }

// A descriptor from the drop file is outside input: it is taken only when it
// is open and came with the program. Every descriptor the door opens itself
// is close-on-exec, so an open one without that flag was inherited.
bool IsInheritedDescriptor(Kernel& kernel, int32_t descriptor) {
  if (descriptor < 0) return false;
  const int flags = kernel.Fcntl(descriptor, F_GETFD);
  return flags >= 0 && (flags & FD_CLOEXEC) == 0;
}

// What the sysop needs beside a refusal of the line under a host that is
// known: Synchronet's Socket mode gives the door /dev/null as standard
// input and output and names its socket only in DOOR32.SYS.
std::string HostsWordOnTheLine(const PosixSettings& settings, const LineSetting& line) {
  if (!settings.host.synchronet || line.kind != LineKind::kStdio) return {};
  return "; in Synchronet's Socket mode only DOOR32.SYS names the door's line (use it, or I/O Method Standard)";
}

timespec AsTimespec(int64_t micros) {
  return {static_cast<time_t>(micros / 1'000'000), static_cast<long>(micros % 1'000'000 * 1000)};
}

}  // namespace

PosixMachine::PosixMachine() : PosixMachine(RealKernel(), SettingsFromEnvironment()) {}

PosixMachine::PosixMachine(PosixSettings settings) : PosixMachine(RealKernel(), std::move(settings)) {}

PosixMachine::PosixMachine(Kernel& kernel, PosixSettings settings)
    : kernel_(kernel),
      settings_(std::move(settings)),
      line_(kernel),
      console_(kernel),
      watchers_(kernel),
      clock_(kernel) {
  InstallSignalHandlers(kernel_);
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
// the sysop hears about instead of "No Carrier". A host that keeps the
// caller's protocol itself hands over a socket that speaks none.
void PosixMachine::SerialAdoptLine(int16_t port, int32_t descriptor, std::string_view named) {
  const std::string_view protocol = settings_.HandedProtocol(named);
  if (descriptor < 0) {
    settings_.AdoptStandardIo(port);
  } else if (IsInheritedDescriptor(kernel_, descriptor)) {
    settings_.AdoptLine(port, descriptor, protocol);
  } else {
    settings_.AdoptLine(port, kUnusableDescriptor, protocol);
    const LineSetting adopted = settings_.LineFor(port);
    if (adopted.kind == LineKind::kDescriptor && adopted.descriptor == kUnusableDescriptor) {
      lineUnusable_ = "DOOR32.SYS names descriptor " + std::to_string(descriptor) +
                      " for the caller's line, which the BBS did not hand to the door";
    }
  }
}

// A local call needs the sysop's console, opened here for the call; one that
// is the terminal of standard input or output is the caller's (a host put
// the caller there), and so is the call, on standard input and output.
int16_t PosixMachine::PortForLocalDropFile() {
  localDropFile_ = true;
  return settings_.ConsoleNamed() && OpenNamedConsole() ? 0 : static_cast<int16_t>(settings_.StandardIoPort());
}

void PosixMachine::SerialOpen(int16_t port, int16_t& irq, int16_t dataBits, int16_t parity, int32_t speed,
                              int16_t handshake, int16_t useFossil) {
  now_ = MonotonicMicros(kernel_);
  if (port != 0) {
    if (useFossil != 0) irq = FossilInit(static_cast<int16_t>(port - 1));
    const LineSetting setting = settings_.LineFor(port);
    const bool onCallersTerminal =
        setting.kind == LineKind::kStdio && kernel_.Isatty(STDIN_FILENO) && kernel_.Isatty(STDOUT_FILENO);
    line_.Open(setting, {dataBits, parity, speed, handshake, settings_.Defaults(onCallersTerminal)});
    if (!lineUnusable_ && !line_.Refusal().empty()) lineUnusable_ = line_.Refusal() + HostsWordOnTheLine(settings_, setting);
    if (lineUnusable_) NoticeForSysop(*lineUnusable_);
  }
  localCall_ = port == 0;
  ChooseConsole();
  if (localCall_ && !Terminal().Active()) EndLocalCallWithoutConsole();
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
  line_.Send(text, now_);
  if (line_.Full()) WaitForLineRoom();
  CheckSignals();
}

// The views are drawn and the local keys read meanwhile: a key or a signal
// lets the door go on at once, to act on it.
void PosixMachine::WaitForLineRoom() {
  for (;;) {
    const SignalsHeld held(kernel_);
    CheckSignals();
    const int64_t patience = kSendPatienceMicros - line_.StalledMicros(now_);
    if (!line_.Full() || patience <= 0 || keys_.HasKey()) return;
    RenderSoon();
    SleepAtMost(held, std::min(patience, kRenderIntervalMicros), WakeOn::kLocalKey);
    PumpLocalKeys(true);
  }
}

int16_t PosixMachine::SerialCharsWaiting() {
  CheckSignals();
  return line_.CharsWaiting(now_);
}

// A byte the caller sent is the caller's last key, for the sysop's list of calls.
int16_t PosixMachine::SerialReadChar() {
  if (line_.HasBufferedInput()) watchers_.CallerTyped();
  return line_.ReadChar();
}

// Before the door waits, the caller gets what has gathered.
void PosixMachine::FlushLine() { line_.Flush(); }

// The console is the only side of a local call: its going is the call's end.
int16_t PosixMachine::SerialCarrierLost() {
  CheckSignals();
  if (localCall_) return localCallHungUp_ || Terminal().HungUp() ? 1 : 0;
  return line_.CarrierLost(now_) ? 1 : 0;
}

// ---- the console -----------------------------------------------------------

// The views in use: the local terminal when there is one for the sysop; the
// console socket joins them once the call is described (DescribeCall).
void PosixMachine::ChooseConsole() {
  if (consoleChosen_) return;
  consoleChosen_ = true;
  OpenTerminal();
  if (Terminal().Active()) views_.push_back(&console_);
}

void PosixMachine::OpenTerminal() {
  if (settings_.Headless() || Terminal().Active() || namedConsoleIsTheCallers_) return;
  if (settings_.console) {
    OpenNamedConsole();
  } else if (TerminalMayBeTheConsole() && kernel_.Isatty(STDIN_FILENO) && kernel_.Isatty(STDOUT_FILENO) &&
             !line_.Uses(IdentityOf(kernel_, STDIN_FILENO)) && !line_.Uses(IdentityOf(kernel_, STDOUT_FILENO))) {
    Terminal().Open("", [this](const std::optional<FileIdentity>& terminal) { return IsTheCallers(terminal); });
  }
}

// The terminal VORN_CONSOLE names, unless what it leads to is the caller's:
// then nothing goes to it, and the sysop hears why. False when it is the caller's.
bool PosixMachine::OpenNamedConsole() {
  Terminal().Open(*settings_.console, [this](const std::optional<FileIdentity>& terminal) {
    return namedConsoleIsTheCallers_ = IsTheCallers(terminal);
  });
  if (namedConsoleIsTheCallers_) {
    NoticeForSysop("VORN_CONSOLE names " + *settings_.console +
                   ", which is the caller's terminal: it is not used as the console");
  }
  return !namedConsoleIsTheCallers_;
}

// The caller's line, and with a drop file that names no port, the terminal
// of standard input or output too: where a host puts the caller.
bool PosixMachine::IsTheCallers(const std::optional<FileIdentity>& terminal) const {
  return line_.Uses(terminal) || (localDropFile_ && IsStandardIo(kernel_, terminal));
}

// Standard input and output are the sysop's in local mode, and while the
// line is elsewhere. A line that cannot be used is nowhere: the caller the
// host meant may well be on that terminal.
bool PosixMachine::TerminalMayBeTheConsole() const { return localCall_ || line_.InputDescriptor() >= 0; }

bool PosixMachine::Shown() const {
  return std::any_of(views_.begin(), views_.end(), [](const ConsoleView* view) { return view->Shown(); });
}

// The last view added first: the attached consoles join after the local
// terminal, and their frame has one more process to cross before a sysop
// sees it.
void PosixMachine::RenderNow() {
  if (!Shown()) return;
  for (auto view = views_.rbegin(); view != views_.rend(); ++view) (*view)->Publish(video_, cursorRow_, cursorColumn_);
  lastRenderAt_ = now_;
}

void PosixMachine::RenderSoon() {
  if (Shown() && now_ - lastRenderAt_ >= kRenderIntervalMicros) RenderNow();
}

void PosixMachine::SetConsoleCursor(int16_t row, int16_t column) {
  cursorRow_ = row;
  cursorColumn_ = column;
  RenderSoon();
}

int16_t PosixMachine::VideoAdapterType() {
  if (!adapter_) {
    const bool mayHaveConsole = settings_.console ? !settings_.Headless() : kernel_.Isatty(STDOUT_FILENO) != 0;
    const bool monochrome =
        mayHaveConsole && LookUpTerminalTraits(kernel_, STDOUT_FILENO).depth == ColourDepth::kMonochrome;
    adapter_ = monochrome ? kMonochromeAdapter : kColourAdapter;
  }
  return *adapter_;
}

// A key that has come lets the caller see what has gathered before the
// door acts on it.
void PosixMachine::TakeLocalKeys(bool read) {
  const bool hadKey = keys_.HasKey();
  if (read) {
    LookAtViews();
    keysReadAt_ = now_;
  }
  keys_.ResolveTimeouts(now_);
  if (!hadKey && keys_.HasKey()) FlushLine();
}

// One look, without waiting, at every view's descriptors: what they say has
// come (keys, a newcomer, a hang-up) is read, and nothing is read in vain.
void PosixMachine::LookAtViews() {
  waits_.clear();
  const size_t count = AddViewWaits(true);
  if (count > 0 && kernel_.Poll(waits_.data(), count, 0) < 0) return;
  HandViewWaits(0);  // every view hears of the look, woken or not: a hello's deadline may have passed
}

// The views' descriptors after those in waits_ already; the count in all.
size_t PosixMachine::AddViewWaits(bool keys) {
  waitsOfView_.clear();
  for (const ConsoleView* view : views_) {
    const size_t before = waits_.size();
    view->AddWaits(waits_, keys);
    waitsOfView_.push_back(waits_.size() - before);
  }
  return waits_.size();
}

// What woke the views' descriptors, from waits_[at] on, back to each view.
void PosixMachine::HandViewWaits(size_t at) {
  for (size_t i = 0; i < views_.size(); at += waitsOfView_[i++]) views_[i]->HandleWaits(waits_.data() + at, waitsOfView_[i], keys_);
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

// The door reads the tick count once or twice a block of its work (a text
// sent and stepped on the clock, a pass of a wait): the steady reading the
// tick count comes from serves the looks at the line and the views and the
// redraws until the next one, or until a sleep ends. It is the kernel's
// coarse reading, never behind the last exact one, which a sleep takes as
// it ends: a wait for a tick wakes at its start and sees it at once.
int32_t PosixMachine::TickCount() {
  CheckSignals();
  now_ = std::max(now_, CoarseMonotonicMicros(kernel_));
  return clock_.TicksAt(now_);
}

// Keys and the caller's bytes wait meanwhile; console output still goes out.
void PosixMachine::WaitTicks(int16_t count) {
  now_ = MonotonicMicros(kernel_);
  const int64_t deadline = now_ + MicrosUntilTickChanges(clock_.TimeOfDayMicros(), count);
  for (;;) {
    const SignalsHeld held(kernel_);
    CheckSignals();
    FlushLine();
    RenderNow();
    const int64_t left = deadline - now_;
    if (left <= 0) return;
    SleepAtMost(held, FirstSleepMicros(left), std::nullopt);
  }
}

// Before it idles the door shows what changed: the views first, then the
// caller's bytes at once.
void PosixMachine::IdleUntil(int32_t dueTick, WakeOn wake) {
  const SignalsHeld held(kernel_);
  CheckSignals();
  now_ = MonotonicMicros(kernel_);
  RenderNow();
  FlushLine();
  PumpLocalKeys(true);
  if (keys_.HasKey() || (wake == WakeOn::kInput && line_.HasBufferedInput())) return;
  // Even with no time left the line and the console are looked at once, so
  // every idle brings fresh news of a hang-up. A long idle ends early, short
  // of the timer's slack, and the door idles the rest anew: so it wakes on
  // its due tick, not one late.
  SleepAtMost(held, FirstSleepMicros(std::max<int64_t>(MicrosUntilIdleEnds(dueTick, wake), 0)), wake);
  PumpLocalKeys(true);
}

// Until the due tick, or sooner: the next tick where a serial device's DCD
// can only be read, not waited for (so a lost carrier is still seen within
// a tick), or where every tick is to wake; a lone Escape's wait on the
// console or, in a wait on the caller's input, on the caller's line (the
// door reads a held key once it next reads the line); what a view is due to
// look at (a hello due on the console socket).
int64_t PosixMachine::MicrosUntilIdleEnds(int32_t dueTick, WakeOn wake) {
  const int64_t timeOfDay = clock_.TimeOfDayMicros();
  int64_t wait = MicrosUntilTick(timeOfDay, dueTick);
  if (settings_.wakeEveryTick || line_.CarrierNeedsPolling()) {
    wait = std::min(wait, MicrosUntilTickChanges(timeOfDay, 1));
  }
  const auto heldKey = wake == WakeOn::kInput ? line_.HeldKeyDeadline() : std::nullopt;
  for (const auto deadline : {keys_.Deadline(), heldKey}) {
    if (deadline) wait = std::min(wait, std::max<int64_t>(*deadline - MonotonicMicros(kernel_), 0));
  }
  for (const ConsoleView* view : views_) {
    if (const auto due = view->Deadline()) wait = std::min(wait, std::max<int64_t>(*due - MonotonicMicros(kernel_), 0));
  }
  return wait;
}

// One sleep of at most `micros`, with the held signals let in: it ends on a
// signal, on the line or a view taking output that waits for it, on the
// close of the caller's standard output where that is a descriptor of its own, and, as
// `wake` says, on the sysops' keys and the caller's line (without `wake`, on
// neither).
void PosixMachine::SleepAtMost(const SignalsHeld& held, int64_t micros, std::optional<WakeOn> wake) {
  waits_.clear();  // the line's input and output, then the views
  const bool lineWakes = wake == WakeOn::kInput && line_.InputDescriptor() >= 0;
  if (lineWakes) waits_.push_back({line_.InputDescriptor(), POLLIN, 0});
  const size_t lineOutputAt = waits_.size();
  const int lineOutput = line_.SeparateOutputDescriptor() >= 0 ? line_.SeparateOutputDescriptor() : line_.OutputDescriptor();
  const short lineOutputEvents = line_.OutputDescriptor() >= 0 ? POLLOUT : 0;  // else only its close
  if (lineOutput >= 0) waits_.push_back({lineOutput, lineOutputEvents, 0});
  const size_t lineWaits = waits_.size();
  const size_t count = AddViewWaits(wake.has_value());
  const timespec timeout = AsTimespec(micros);
  const int ready = kernel_.PPoll(waits_.data(), count, &timeout, held.Unblocked());
  now_ = MonotonicMicros(kernel_);
  if (ready > 0) {
    // Fresh news of input, and a gone caller must not wake every later wait at once.
    if (lineOutputAt < lineWaits && (waits_[lineOutputAt].revents & POLLOUT) != 0) line_.Flush();
    const auto newsOfTheLine = [](const pollfd& line) { return (line.revents & ~POLLOUT) != 0; };
    if (std::any_of(waits_.begin(), waits_.begin() + lineWaits, newsOfTheLine)) line_.ProbeHangUp();
    HandViewWaits(lineWaits);
    RenderNow();  // a sysop who just attached sees the screen at once
  }
  CheckSignals();
}

// SIGTERM or SIGINT ends the program; SIGHUP is whichever terminal hung up.
// Once a signal's end is under way, the report of the call's end reads the
// clock without ending the program a second time.
void PosixMachine::ActOnSignals() {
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
  const bool consoleHungUp = Terminal().ProbeHangUp();
  if (lineHungUp || consoleHungUp) return;
  if (localCall_) {
    localCallHungUp_ = true;
  } else {
    line_.MarkLost();
  }
}

// ---- shell, errors, the end ------------------------------------------------

// The shell runs on the view where the key that asked for it was typed; the
// caller's line is never part of the relay. An end or a hang-up that came
// meanwhile is acted on once the shell has been hung up.
void PosixMachine::RunShell() {
  CheckSignals();
  line_.Drain();
  const ShellRelayRunner run = [this](SysopEndpoint& sysop) { RelayShellTo(sysop); };
  for (ConsoleView* view : views_) {
    if (view->RunShell(lastKeySource_, video_, cursorRow_, cursorColumn_, run)) break;
  }
  RenderNow();
  CheckSignals();
}

// A shell that cannot start says why on the prompt's row, where the sysop
// looks for the prompt, until the door writes over it. A SIGHUP while the
// shell runs: when the caller's line, still there until now, reports the
// hang-up itself (its terminal hung up, as a controlling terminal's hang-up
// signals), the shell runs on until the sysop leaves it, and the call then
// ends as carrier loss. Any other SIGHUP ends the shell and is then taken as
// it is outside the shell.
void PosixMachine::RelayShellTo(SysopEndpoint& sysop) {
  const auto hangUpEndsShell = [this] { return line_.InputDescriptor() < 0 || !line_.ProbeHangUp(); };
  std::string whyNotStarted;
  const ShellEnd end = RunRelayedShell(kernel_, settings_.shell, sysop, hangUpEndsShell, whyNotStarted);
  if (end == ShellEnd::kHangUpSignal) TakeHangUpSignal();
  if (end == ShellEnd::kNotStarted) WriteVideo(video_, whyNotStarted, cursorRow_ + 1, 1, kShellNoticeColour);
}

// Standard error is the sysop's unless it is the caller's line, the console,
// or a terminal or socket the caller may be on.
bool PosixMachine::StandardErrorIsTheSysops() const {
  const std::optional<FileIdentity> errors = IdentityOf(kernel_, STDERR_FILENO);
  return errors && !line_.Uses(errors) && !SameFile(errors, Terminal().Identity()) &&
         !StandardErrorSharesAStreamOfTheCaller(kernel_);
}

void PosixMachine::ReportRegistration(const RegistrationReport& report) {
  std::string refusal;
  if (settings_.callLog && !AppendRegistrationLog(kernel_, *settings_.callLog, report, refusal)) {
    TellCallLogRefusal(refusal);
  }
}

void PosixMachine::NoticeForSysop(TextView line) {
  if (StandardErrorIsTheSysops()) {
    WriteNoticeToStandardError(kernel_, line, settings_.host.NamesTheDoorInItsLog());
  } else if (Terminal().Active()) {
    noticesForConsole_.emplace_back(line);
  } else {
    WriteNoticeToSystemLog(kernel_, line);
  }
}

// On the console VORN_CONSOLE names, else where a notice goes. No line is
// open yet: a console that is standard input or output may be the
// caller's terminal, as a host started the door there with the drop file.
// Before any call, a terminal that a person's shell runs the door on is the
// person's.
void PosixMachine::ShowErrorLine(std::string_view line) {
  const auto standardIo = [this](const std::optional<FileIdentity>& file) { return IsStandardIo(kernel_, file); };
  if (settings_.ConsoleNamed() && ShowErrorLineOnTerminal(kernel_, *settings_.console, line, standardIo)) return;
  if (StandardErrorIsTheSysops() || StandardErrorIsAShellJobsTerminal(kernel_)) {
    ShowErrorLineOn(kernel_, STDERR_FILENO, line);
  } else {
    WriteNoticeToSystemLog(kernel_, line);
  }
}

// The console socket opens with the first description, which names the
// node that a socket per node is placed by. A socket that cannot be placed
// is told as every notice of the call is, the call log included.
void PosixMachine::DescribeCall(const CallSummary& summary) {
  if (!callDescribed_ && settings_.listenPath) {
    if (const auto refusal = watchers_.Listen(ConsoleSocketPath(kernel_, *settings_.listenPath, summary.node))) {
      TellSysop({*refusal, summary.caller, summary.node, 0});
    } else {
      views_.push_back(&watchers_);
    }
  }
  callDescribed_ = true;
  watchers_.Describe(summary, line_.Description());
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
  if (line_.Probed()) {  // what the probe chose, on a line of its own before the end's
    WriteCallLog({"the caller's terminal: " + line_.Description(), report.caller, report.node, report.minutesUsed});
  }
  WriteCallLog(*callEnd_);
}

void PosixMachine::WriteCallLog(const CallEndReport& report) {
  std::string refusal;
  if (settings_.callLog && !AppendCallLog(kernel_, *settings_.callLog, report, refusal)) TellCallLogRefusal(refusal);
}

// A log another user could redirect is not written to, and the sysop is
// told why, once.
void PosixMachine::TellCallLogRefusal(const std::string& refusal) {
  if (refusal.empty() || callLogRefusalTold_) return;
  NoticeForSysop("the call log is not written (" + refusal + ")");
  callLogRefusalTold_ = true;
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
  const TextView how = callEnd_ ? TextView(callEnd_->how) : TextView();
  const Text closingLines = ConsoleClosingLines();
  for (ConsoleView* view : views_) view->EndCall(how, closingLines, video_, cursorRow_, cursorColumn_);
  line_.Close();
}

}  // namespace vorn
