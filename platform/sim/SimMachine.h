// platform/sim/: the simulated machine the tests drive.
//
// A deterministic machine for tests: a virtual tick clock that tests advance
// (and that jumps, while the door idles, to the tick the door is due at or to
// the next scripted event, whichever comes first, so waits end; with timer
// slack, as late as Linux lets a poll's timeout end), scripted
// local keys with Alt, a scripted caller with carrier and a DTR log (whose
// bytes may come in pieces, and whose keys are put back together as on the
// real line), the cell buffer, and logs of everything the door asked of the
// machine.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Machine.h"
#include "platform/kernel/LinuxKernel.h"
#include "platform/line/KeyAssembly.h"
#include "platform/ScanCodes.h"  // for the tests that script keys

namespace vorn {

class SimMachine : public Machine {
 public:
  struct DtrChange {
    int64_t tick;
    bool on;
  };
  struct AdoptedLine {
    int16_t port;
    int32_t descriptor;
    std::string protocol;

    bool operator==(const AdoptedLine&) const = default;
  };
  struct RowChange {
    int64_t tick;  // the tick the row was written in
    std::string text;
  };

  SimMachine();

  // --- the test's side -------------------------------------------------
  void SetTickCount(int32_t ticksSinceMidnight);
  void AdvanceTicks(int64_t ticks);
  int64_t Now() const { return now_; }  // ticks since the simulation's day 0

  void PressKey(uint8_t character);   // an ordinary local key
  void PressKeys(std::string_view characters);
  void PressExtended(uint8_t scanCode);  // a cursor or function key: NUL + scan code
  void PressAlt(uint8_t scanCode);       // Alt held with a key
  void PressKeyAt(int64_t tick, uint8_t character);
  void PressExtendedAt(int64_t tick, uint8_t scanCode);
  void PressAltAt(int64_t tick, uint8_t scanCode);

  void CallerSends(std::string_view bytes);
  void CallerSendsAt(int64_t tick, std::string_view bytes);
  // Bytes in separate reads, a moment apart: the first now, each next one
  // at the door's next wait for input, or all that are left once the clock
  // has moved on; well within the wait a key's first bytes are held for.
  // What is sent (at once or in pieces) while pieces are left comes after them.
  void CallerSendsInPieces(const std::vector<std::string>& pieces);
  // The caller's line takes an LF that follows no CR for Enter, as the real
  // line settled on a VT-style terminal without telnet does.
  void SetLoneLineFeedIsEnter(bool isEnter) { keyAssembly_.SetLoneLineFeedIsEnter(isEnter); }
  void DropCarrier() { carrier_ = false; }
  void DropCarrierAt(int64_t tick);
  void LoseConsole() { consoleGone_ = true; }  // the sysop's terminal went away
  void SetWatched(bool watched) { watched_ = watched; }  // someone sees the cell buffer (at first, yes)
  void SetWatchedAt(int64_t tick, bool watched);

  // One-shot actions run, one each, at the door's successive idle passes that
  // wait for input from either side (not in a pause for a local key alone).
  void OnIdle(std::function<void(SimMachine&)> action);
  // An idle returns by this tick at the latest, as if something were due then.
  void WakeBy(int64_t tick);
  // From now on an idle sleeps toward its due tick as the real machine does
  // (TimerSlack.h), each sleep overshot as Linux lets a poll's timeout run
  // late: by its whole slack half the time, as on an idle machine, else by
  // any part of it, drawn from this seed.
  void SetTimerSlack(uint64_t seed) { slack_.emplace(seed); }
  // Whether the door slept through `tick` in a wait for input: an idle that
  // began before it ended after it.
  bool SleptThrough(int64_t tick) const;
  size_t PendingIdleActions() const { return idleActions_.size(); }

  void SetFossilAnswer(int16_t answer) { fossilAnswer_ = answer; }
  void SetAdapter(int16_t code) { adapter_ = code; }
  void SetShellAction(std::function<void(SimMachine&)> action) { shellAction_ = std::move(action); }
  // What PortForLocalDropFile answers: 0 (a console for the local call) unless set.
  void SetPortForLocalDropFile(int16_t port) { portForLocalDropFile_ = port; }

  // What the door did.
  const std::string& Sent() const { return sent_; }  // every byte sent to the caller
  std::string TakeSent();                            // Sent() since the last TakeSent
  // The tick at which `text` had first gone out whole (starting at byte
  // `from` of Sent()), or -1 when it never did.
  int64_t TickOfSent(std::string_view text, size_t from = 0) const;
  // A row of the cell buffer followed from now on: its text each time the
  // clock moves on after the door changed it.
  void WatchRow(int row);
  const std::vector<RowChange>& RowChanges();
  const std::vector<DtrChange>& DtrLog() const { return dtrLog_; }
  int16_t OpenedPort() const { return openedPort_; }  // 0 when no port was opened
  const std::vector<AdoptedLine>& AdoptedLines() const { return adoptedLines_; }
  int16_t OpenedHandshake() const { return openedHandshake_; }
  int16_t OpenedWithFossil() const { return openedWithFossil_; }
  bool PortOpen() const { return portOpen_; }
  int CloseCount() const { return closeCount_; }
  int ShellRuns() const { return shellRuns_; }
  int IdleCalls() const { return idleCalls_; }
  int FossilOutputPurges() const { return fossilOutputPurges_; }
  int SerialInputFlushes() const { return serialInputFlushes_; }
  bool Restored() const { return restored_; }
  const std::vector<CallEndReport>& CallEndReports() const { return callEndReports_; }
  // Every description of the call, in order.
  const std::vector<CallSummary>& CallSummaries() const { return callSummaries_; }
  const std::vector<RegistrationReport>& Registrations() const { return registrations_; }
  const std::vector<CallEndReport>& SysopNotices() const { return sysopNotices_; }
  int CursorRow() const { return cursorRow_; }  // 0-based, as SetConsoleCursor got it
  int CursorColumn() const { return cursorColumn_; }
  // Received, held back for the rest of a key, or yet to come in pieces.
  size_t CallerBytesWaiting() const;
  size_t LocalKeysWaiting() const { return keys_.size(); }

  // Row r (1-based) of the cell buffer as characters.
  std::string RowText(int row) const;

  // --- the door's side (Machine) -----------------------------------------
  int16_t FossilInit(int16_t fossilPort) override;
  void SerialAdoptLine(int16_t port, int32_t descriptor, std::string_view protocol) override {
    adoptedLines_.push_back({port, descriptor, std::string(protocol)});
  }
  void SerialOpen(int16_t port, int16_t& irq, int16_t dataBits, int16_t parity, int32_t speed,
                  int16_t handshake, int16_t useFossil) override;
  void SerialSetCarrierWatch(int16_t mode) override { carrierWatch_ = mode; }
  void SerialSend(std::string_view text) override;
  int16_t SerialCharsWaiting() override;
  int16_t SerialReadChar() override;
  int16_t SerialCarrierLost() override;
  void SerialSetDtr(int16_t on) override;
  void SerialFlushInput() override;
  void FossilPurgeInput(int16_t fossilPort) override;
  void FossilPurgeOutput(int16_t fossilPort) override;
  void SerialClose() override;

  int16_t DetectMultitasker() override { return kDos; }
  void IdleUntil(int32_t dueTick, WakeOn wake) override;

  int16_t AltKeyState() override;
  int16_t ReadBiosKey() override;
  int16_t LocalKeyWaiting() override;

  VideoBuffer& Video() override { return video_; }
  bool Watched() override { return watched_; }
  void SetConsoleCursor(int16_t row, int16_t column) override;
  int16_t VideoAdapterType() override { return adapter_; }

  int32_t TickCount() override;
  void WaitTicks(int16_t count) override;

  void RunShell() override;
  int16_t PortForLocalDropFile() override { return portForLocalDropFile_; }
  void ShowErrorLine(std::string_view line) override;
  void DescribeCall(const CallSummary& summary) override { callSummaries_.push_back(summary); }
  void TellSysop(const CallEndReport& notice) override { sysopNotices_.push_back(notice); }
  void ReportCallEnd(const CallEndReport& report) override { callEndReports_.push_back(report); }
  void ReportRegistration(const RegistrationReport& report) override { registrations_.push_back(report); }
  void RestoreTerminals() override { restored_ = true; }
  Kernel& Files() override { return RealKernel(); }  // the tests' boards are real folders

 private:
  struct LocalKey {
    int16_t value;
    bool alt;
  };
  struct Scheduled {
    std::string callerBytes;
    std::vector<LocalKey> keys;
    bool dropCarrier = false;
    std::optional<bool> watched = std::nullopt;
  };

  void MarkActivity() { quietClockReads_ = 0; }
  int64_t SleptTicks(int64_t ticks);
  void Receive(std::string_view bytes);
  bool DeliverNextPiece();
  void ReleaseHeldKey();
  int64_t NowMicros() const { return now_ * kMicrosPerTick; }
  void FireDueEvents();
  void NoteWatchedRow();
  bool HungUp() const { return !carrier_ || consoleGone_; }
  bool InputWaiting(WakeOn wake) const {
    return !keys_.empty() || (wake == WakeOn::kInput && portOpen_ && !incoming_.empty());
  }

  int64_t now_ = 0;
  int quietClockReads_ = 0;
  std::multimap<int64_t, Scheduled> schedule_;
  std::deque<std::function<void(SimMachine&)>> idleActions_;
  std::optional<std::mt19937_64> slack_;
  std::vector<std::pair<int64_t, int64_t>> inputSleeps_;  // each idle for input: from and until

  std::deque<LocalKey> keys_;
  static constexpr int64_t kMicrosPerTick = 54'925;  // the PC's timer tick
  std::deque<uint8_t> incoming_;  // what the door may read
  KeyAssembly keyAssembly_;       // as the real line puts the caller's keys together
  std::deque<std::string> pieces_;  // reads yet to come
  int64_t piecesSince_ = 0;
  std::string sent_;
  size_t sentTaken_ = 0;
  std::vector<std::pair<int64_t, size_t>> sendEnds_;  // the tick of each send and where it ended in sent_
  int watchedRow_ = 0;
  std::vector<RowChange> rowChanges_;
  bool carrier_ = true;
  bool consoleGone_ = false;
  bool watched_ = true;
  int16_t carrierWatch_ = 0;
  std::vector<DtrChange> dtrLog_;

  int16_t fossilAnswer_ = 0;
  int16_t adapter_ = 7;
  int16_t openedPort_ = 0;
  std::vector<AdoptedLine> adoptedLines_;
  int16_t openedHandshake_ = 0;
  int16_t openedWithFossil_ = 0;
  bool portOpen_ = false;
  int closeCount_ = 0;
  int shellRuns_ = 0;
  int idleCalls_ = 0;
  int fossilOutputPurges_ = 0;
  int serialInputFlushes_ = 0;
  bool restored_ = false;
  std::vector<CallEndReport> callEndReports_;
  std::vector<CallSummary> callSummaries_;
  std::vector<RegistrationReport> registrations_;
  std::vector<CallEndReport> sysopNotices_;
  int16_t portForLocalDropFile_ = 0;
  std::function<void(SimMachine&)> shellAction_;

  VideoBuffer video_;
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
};

}  // namespace vorn
