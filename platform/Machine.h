// The one seam between the door and the machine it runs on: the serial kit,
// the local keyboard, the 80 x 25 cell buffer and console cursor, the tick
// clock, the shell runner and the restoring of terminals at the program's end.
// PosixMachine is the real one; SimMachine is the deterministic one the tests
// drive. Files follow DOS rules through DosFiles.h, the same on both, on the
// kernel the machine names for them (Files()).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/LineProtocolNames.h"
#include "platform/Text.h"
#include "platform/VideoBuffer.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

inline constexpr int32_t kTicksPerDay = 1573040;   // BIOS timer ticks from midnight to midnight
inline constexpr int64_t kMicrosPerDay = 86'400'000'000;
inline constexpr int16_t kFossilSignature = 0x1954;  // a FOSSIL driver's answer to its initialise call

enum MultitaskerKind : int16_t { kDos = 0, kWindows = 1, kDesqview = 2, kDoubleDos = 3, kPcMos = 4, kOs2 = 5 };

// How a call ended, for the sysop: the notice of that end (line ends and
// surrounding blanks removed), the caller's name as the status line has it,
// the node the drop file names (empty when it names none) and the whole
// minutes the call lasted.
struct CallEndReport {
  Text how;
  Text caller;
  Text node;
  int32_t minutesUsed = 0;

  bool operator==(const CallEndReport&) const = default;
};

// Where in the door a call is, for the sysop's list of calls.
enum class CallPlace : uint8_t { kTitle, kMenu, kForm, kList, kInfo, kChat, kShell };

// A call as the sysop's list of calls shows it, told whenever the place or
// the time left changes: the node the drop file names (empty when none),
// the caller's name as the status line has it, the place and the seconds
// left. The machine counts the time on, and down, from there.
struct CallSummary {
  Text node;
  Text caller;
  CallPlace place = CallPlace::kTitle;
  int32_t secondsLeft = 0;

  bool operator==(const CallSummary&) const = default;
};

// A caller's registration, for the sysop: the node the drop file names
// (empty when it names none) and the three texts as they were stored.
struct RegistrationReport {
  Text node;
  Text items[3];

  bool operator==(const RegistrationReport&) const = default;
};

// What ends an idle wait before its tick comes: input on either side (a
// local key, a character from the caller), or a local key alone.
enum class WakeOn : int16_t { kInput, kLocalKey };

// Ticks from one tick count until another, with the count restarting at
// midnight: a tick up to half a day ahead lies ahead; one that is not has
// come already (0).
int32_t TicksAhead(int32_t fromTick, int32_t toTick);

class Machine {
 public:
  virtual ~Machine() = default;

  // Serial kit. Port 0 means no port: every call does nothing and reports no
  // data and no carrier loss, unless the console, the only side of a local
  // call, is gone.
  virtual int16_t FossilInit(int16_t fossilPort) = 0;  // kFossilSignature when a driver answers
  // Before the port is opened, when the drop file hands the caller's line
  // over: COM<port> is this descriptor inherited from the BBS, speaking the
  // protocol of that name (LineProtocolNames.h), unless the machine's own
  // settings name that port's line. A negative descriptor (the BBS runs the door on its
  // standard input and output, and speaks telnet itself) makes the line
  // plain standard input and output;
  // one the program did not inherit makes a line that cannot be opened, so
  // the call ends, and the sysop is told why.
  virtual void SerialAdoptLine(int16_t port, int32_t descriptor, std::string_view protocol) = 0;
  // A drop file that names no port was given: the port to open instead. 0
  // when the sysop named a console for a local call; otherwise whoever is
  // on standard input and output may be a caller, never the sysop's
  // console, so a port whose line is standard input and output, where the
  // call then runs as a remote call.
  virtual int16_t PortForLocalDropFile() = 0;
  virtual void SerialOpen(int16_t port, int16_t& irq, int16_t dataBits, int16_t parity, int32_t speed,
                          int16_t handshake, int16_t useFossil) = 0;
  virtual void SerialSetCarrierWatch(int16_t mode) = 0;
  virtual void SerialSend(std::string_view text) = 0;
  virtual int16_t SerialCharsWaiting() = 0;
  virtual int16_t SerialReadChar() = 0;
  virtual int16_t SerialCarrierLost() = 0;
  virtual void SerialSetDtr(int16_t on) = 0;
  virtual void SerialFlushInput() = 0;
  virtual void FossilPurgeInput(int16_t fossilPort) = 0;
  virtual void FossilPurgeOutput(int16_t fossilPort) = 0;
  virtual void SerialClose() = 0;

  // Multitasker and idle time. IdleUntil releases the CPU until the tick
  // count reaches dueTick (a tick of today, or of tomorrow for a moment past
  // midnight; see TicksAhead) or input that `wake` names waits, and returns
  // at once when either holds already. It may return sooner (a signal, a
  // terminal to write to, a line state the machine must look at again, a
  // view of the console appearing, a long sleep ended short of the timer's
  // slack, TimerSlack.h), never later: the caller looks at its clock and
  // input again and idles anew.
  // GiveUpTimeSlice is the one-tick idle pass: until input or the next tick.
  virtual int16_t DetectMultitasker() = 0;
  virtual void IdleUntil(int32_t dueTick, WakeOn wake) = 0;
  void GiveUpTimeSlice();

  // Local keyboard, as a PC keyboard gives keys: ReadBiosKey yields the
  // character code (1..255), minus the scan code for a key whose character
  // code is 0 (cursor and function keys, Alt combinations), or 0 when no key
  // waits. AltKeyState is 0 while Alt is held (an Alt key is next), else -1.
  virtual int16_t AltKeyState() = 0;
  virtual int16_t ReadBiosKey() = 0;
  virtual int16_t LocalKeyWaiting() = 0;  // -1 when a key waits, else 0

  // Console: the cell buffer, the hardware cursor (0-based) and the adapter.
  // Watched: someone sees the cell buffer (a console, an attached watcher).
  // With nobody, a wait need not wake for what only the sysop would see; an
  // idle returns when a view appears, so the status area is brought up to
  // date then.
  virtual VideoBuffer& Video() = 0;
  virtual bool Watched() = 0;
  virtual void SetConsoleCursor(int16_t row, int16_t column) = 0;
  virtual int16_t VideoAdapterType() = 0;  // 1 or 2 monochrome, other codes colour

  // Tick clock: ticks since local midnight, counted on a steady clock from
  // the program's start, so that no change of the wall clock or the zone's
  // offset moves an interval. WaitTicks sleeps through count tick changes (a
  // negative count as its absolute value), never spins.
  virtual int32_t TickCount() = 0;
  virtual void WaitTicks(int16_t count) = 0;

  // The sysop's shell, run interactively on the console; returns when it ends.
  virtual void RunShell() = 0;

  // Before the library starts: the console cleared, an empty line, then this
  // line, where the sysop sees it and never on the caller's line (the
  // drop-file error).
  virtual void ShowErrorLine(std::string_view line) = 0;

  // What the sysop must learn and the caller must not see (a file that
  // cannot be written, a line or a console that cannot be used), in the
  // shape of an end's report: the notice, the caller, the node and the
  // minutes so far. Shown where the sysop looks, never on the caller's
  // line, and written to the call log.
  virtual void TellSysop(const CallEndReport& notice) = 0;

  // Where the call is now, with its caller and time left; first once the
  // call clock has started, before the status area is drawn.
  virtual void DescribeCall(const CallSummary& summary) = 0;

  // Every end of a running call reports itself once, just before the
  // program ends, so that the sysop learns how it ended; so does a start
  // refused for its drop file (no caller, no node).
  virtual void ReportCallEnd(const CallEndReport& report) = 0;
  // Every entry appended to the player list reports itself once.
  virtual void ReportRegistration(const RegistrationReport& report) = 0;

  // The one place every end of the program passes: the console terminal and
  // the serial line (if still open) go back to how they were found.
  virtual void RestoreTerminals() = 0;

  // The kernel the door's files (the drop file, the screen files, the player
  // list) are found and opened through.
  virtual Kernel& Files() = 0;
};

// ClearConsole: rows 1 to 24 blank in light grey on black, cursor home.
void ClearConsole(Machine& machine);

}  // namespace vorn
