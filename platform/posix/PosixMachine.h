// The real machine on Linux: the caller's line (SerialLine), the views of the
// call for the sysop (ConsoleView: the local terminal and the consoles
// attached over a socket), each showing the cell buffer and giving local
// keys, the tick clock (local time at the start, counted on a steady
// clock), idle waits that sleep in ppoll() until
// input, a due tick or a signal, the sysop's shell, and the signals that end
// the program or hang a terminal up.
// The console is chosen when the line is opened (SerialOpen, port 0 too), so
// that it is never the caller's line.
#pragma once

#include <optional>
#include <vector>

#include "platform/Machine.h"
#include "platform/posix/console/LocalConsoleView.h"
#include "platform/posix/console/LocalKeyParser.h"
#include "platform/posix/PosixSettings.h"
#include "platform/posix/PosixSignals.h"
#include "platform/posix/line/SerialLine.h"
#include "platform/posix/TickClock.h"
#include "platform/posix/attach/WatcherHub.h"

namespace vorn {

class PosixMachine : public Machine {
 public:
  PosixMachine();                                 // on the real kernel, settings from the environment
  explicit PosixMachine(PosixSettings settings);  // on the real kernel
  // On `kernel`, which outlives the machine; nothing is read from the
  // environment but through the kernel.
  PosixMachine(Kernel& kernel, PosixSettings settings);
  ~PosixMachine() override { RestoreTerminals(); }
  PosixMachine(const PosixMachine&) = delete;
  PosixMachine& operator=(const PosixMachine&) = delete;

  int16_t FossilInit(int16_t fossilPort) override;
  void SerialAdoptLine(int16_t port, int32_t descriptor, std::string_view protocol) override;
  void SerialOpen(int16_t port, int16_t& irq, int16_t dataBits, int16_t parity, int32_t speed,
                  int16_t handshake, int16_t useFossil) override;
  void SerialSetCarrierWatch(int16_t mode) override { line_.SetCarrierWatch(mode); }
  void SerialSend(std::string_view text) override;
  int16_t SerialCharsWaiting() override;
  int16_t SerialReadChar() override;
  int16_t SerialCarrierLost() override;
  void SerialSetDtr(int16_t on) override { line_.SetDtr(on != 0); }
  void SerialFlushInput() override { line_.FlushInput(); }
  void FossilPurgeInput(int16_t) override { line_.FlushInput(); }
  void FossilPurgeOutput(int16_t) override { line_.FlushOutput(); }
  void SerialClose() override { line_.Close(); }

  int16_t DetectMultitasker() override { return kDos; }
  void IdleUntil(int32_t dueTick, WakeOn wake) override;

  int16_t AltKeyState() override;
  int16_t ReadBiosKey() override;
  int16_t LocalKeyWaiting() override;

  VideoBuffer& Video() override { return video_; }
  bool Watched() override { return Shown(); }
  void SetConsoleCursor(int16_t row, int16_t column) override;
  int16_t VideoAdapterType() override;

  int32_t TickCount() override;
  void WaitTicks(int16_t count) override;

  int16_t PortForLocalDropFile() override;
  void RunShell() override;
  void ShowErrorLine(std::string_view line) override;
  void DescribeCall(const CallSummary& summary) override;
  void TellSysop(const CallEndReport& notice) override;
  void ReportCallEnd(const CallEndReport& report) override;
  void ReportRegistration(const RegistrationReport& report) override;
  void RestoreTerminals() override;
  // What the caller's line was settled on ("vt utf8 80x24"); empty before.
  const Text& LineDescription() const { return line_.Description(); }
  Kernel& Files() override { return kernel_; }

 private:
  void ChooseConsole();
  void OpenTerminal();
  bool OpenNamedConsole();
  bool IsTheCallers(const std::optional<FileIdentity>& terminal) const;
  ConsoleTerminal& Terminal() { return console_.Terminal(); }
  const ConsoleTerminal& Terminal() const { return console_.Terminal(); }
  bool Shown() const;
  bool TerminalMayBeTheConsole() const;
  bool StandardErrorIsTheSysops() const;
  Text ConsoleClosingLines() const;
  void NoticeForSysop(TextView line);
  void WriteCallLog(const CallEndReport& report);
  void TellCallLogRefusal(const std::string& refusal);
  [[noreturn]] void EndLocalCallWithoutConsole();
  // Before each of the door's calls: one look at the flags, and what came acted on out of line.
  void CheckSignals() {
    if (SignalsCame()) ActOnSignals();
  }
  void ActOnSignals();
  void TakeHangUpSignal();
  // The console is read for keys at most this often by the polls of a screen
  // file (every 12 bytes); a wait reads it as soon as it wakes.
  static constexpr int64_t kKeyReadIntervalMicros = 1'000;
  // The views are read once a key-read interval (or now), and a lone Escape
  // resolved once its wait is over; in between there is nothing to do.
  void PumpLocalKeys(bool readNow = false) {
    const bool read = readNow || now_ - keysReadAt_ >= kKeyReadIntervalMicros;
    if (read || keys_.Pending()) TakeLocalKeys(read);
  }
  void TakeLocalKeys(bool read);
  void LookAtViews();
  size_t AddViewWaits(bool keys);
  void HandViewWaits(size_t at);
  void FlushLine();
  void WaitForLineRoom();
  void RelayShellTo(SysopEndpoint& sysop);
  void RenderNow();
  void RenderSoon();
  int64_t MicrosUntilIdleEnds(int32_t dueTick, WakeOn wake);
  void SleepAtMost(const SignalsHeld& held, int64_t micros, std::optional<WakeOn> wake);

  Kernel& kernel_;
  PosixSettings settings_;
  SerialLine line_;
  LocalConsoleView console_;
  WatcherHub watchers_;
  std::vector<ConsoleView*> views_;  // the views in use, each shown the call alike
  std::vector<pollfd> waits_;        // one idle wait's descriptors, kept to spare allocations
  std::vector<size_t> waitsOfView_;  // how many of them each view added
  bool consoleChosen_ = false;
  bool callDescribed_ = false;
  bool callLogRefusalTold_ = false;
  bool localCall_ = false;  // no port: the console is the call's only side
  bool localDropFile_ = false;  // a drop file that names no port was given
  bool namedConsoleIsTheCallers_ = false;  // the terminal VORN_CONSOLE names was found to be the caller's
  std::optional<Text> lineUnusable_;  // why the line the drop file hands over cannot be used
  std::vector<Text> noticesForConsole_;  // shown on the console once the call gives it back
  bool localCallHungUp_ = false;  // a SIGHUP came that showed on no terminal
  bool endingForSignal_ = false;
  LocalKeyParser keys_;
  int lastKeySource_ = kLocalConsole;  // where the key ReadBiosKey gave last was typed
  VideoBuffer video_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  int64_t lastRenderAt_ = 0;
  int64_t keysReadAt_ = 0;
  int64_t now_ = 0;  // the monotonic reading that serves the door's current block of work (TickCount)
  LocalClock clock_;
  std::optional<int16_t> adapter_;
  std::optional<CallEndReport> callEnd_;
};

}  // namespace vorn
