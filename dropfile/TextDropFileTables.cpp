// The seven line-by-line drop-file formats. Each reader names the lines its
// table takes; the lines it drops are simply not asked for.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "dropfile/DropFileLines.h"
#include "dropfile/DropFileNumber.h"
#include "dropfile/DropFileTables.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

using MaybeLine = std::optional<TextView>;

Text Whole(MaybeLine line) { return line ? Text(*line) : Text(); }

Text WithBaud(MaybeLine line) { return line ? Text(*line) + " Baud" : Text(); }

// The 1-based character as a text; empty when the line is shorter.
Text CharacterAt(MaybeLine line, size_t position) {
  if (!line || position < 1 || line->size() < position) return {};
  return Text(1, (*line)[position - 1]);
}

Text LastCharacter(MaybeLine line) { return line ? CharacterAt(line, line->size()) : Text(); }

bool Is(MaybeLine line, TextView text) { return line && *line == text; }

// "1" when the line is exactly "TRUE", "" otherwise.
Text TrueFlag(MaybeLine line) { return Is(line, "TRUE") ? "1" : ""; }

// Speed codes 1 to 4 are the classic rates (3 is 9600, 4 is 2400); any other
// code is shown as its own number. A number past 16 bits saturates (38400
// gives "32767"): the text is only shown to the sysop, and the nearest end of
// the range says more than a wrapped, negative figure would.
Text CallInfoSpeed(MaybeLine line) {
  if (!line) return {};
  const int16_t code = RoundedNumber16(*line);
  switch (code) {
    case 1: return "300 Baud";
    case 2: return "1200 Baud";
    case 3: return "9600 Baud";
    case 4: return "2400 Baud";
    default: return NumText(code);
  }
}

// Seconds left as whole minutes, the remainder dropped, with one leading
// blank for a value that is not negative (600 gives " 10").
Text ChainTxtMinutes(MaybeLine line) {
  if (!line) return {};
  const int32_t minutes = RoundedNumber32(*line) / 60;
  return (minutes >= 0 ? " " : "") + std::to_string(minutes);
}

// DOOR32.SYS comm types: 0 the caller on the door's standard input and
// output (hosts write it for a door they run on the caller's terminal), 2 a
// telnet line; any other type is a line as found, on which only the door's
// own bytes are spoken.
constexpr int32_t kStandardIoComm = 0;
constexpr int32_t kTelnetComm = 2;
constexpr int32_t kAvatarEmulation = 2;

// The descriptor of DOOR32.SYS line 2: the decimal number at its start,
// blanks skipped. A line without one, or with one past any descriptor,
// gives kStandardIoDescriptor, as -1 does: no number is made up for it.
int32_t LineDescriptor(MaybeLine line) {
  if (!line) return kStandardIoDescriptor;
  const size_t start = std::min(line->find_first_not_of(' '), line->size());
  int64_t descriptor = kStandardIoDescriptor;
  for (size_t i = start; i < line->size() && (*line)[i] >= '0' && (*line)[i] <= '9'; ++i) {
    descriptor = std::max<int64_t>(descriptor, 0) * 10 + ((*line)[i] - '0');
    if (descriptor > INT32_MAX) return kStandardIoDescriptor;
  }
  return static_cast<int32_t>(descriptor);
}

// DOOR32.SYS emulation: 0 plain, 1 ANSI, 2 AVATAR, 3 and up (later ANSI
// kinds) ANSI; no number is plain.
Text Door32Graphics(MaybeLine line) {
  if (!line) return {};
  const int32_t emulation = ParseNumber(*line);
  if (emulation == kAvatarEmulation) return "2";
  return emulation >= 1 ? "1" : "";
}

}  // namespace

CallerInfo ReadDorInfo(TextView contents) {
  const DropFileLines lines(contents, kDorInfoLines);
  CallerInfo caller;
  caller.PortText = LastCharacter(lines.Line(4));
  caller.BaudText = Whole(lines.Line(5));
  if (lines.Line(8)) caller.UserName = Whole(lines.Line(7)) + " " + Whole(lines.Line(8));
  caller.GraphicsText = "1";  // whatever line 10 says
  caller.MinutesText = Whole(lines.Line(12));
  return caller;
}

CallerInfo ReadDoorSys(TextView contents) {
  const DropFileLines lines(contents, kDoorSysLines);
  CallerInfo caller;
  caller.PortText = CharacterAt(lines.Line(1), 4);
  caller.BaudText = WithBaud(lines.Line(2));
  caller.NodeText = Whole(lines.Line(4));
  caller.UserName = Whole(lines.Line(10));
  caller.MinutesText = Whole(lines.Line(19));
  caller.GraphicsText = Is(lines.Line(20), "GR") || Is(lines.Line(20), "RIP") ? "1" : "";
  return caller;
}

CallerInfo ReadInfoBbs(TextView contents) {
  const DropFileLines lines(contents, kInfoBbsLines);
  CallerInfo caller;
  caller.UserName = Whole(lines.Line(1));
  caller.BaudText = Whole(lines.Line(2));
  caller.PortText = Is(lines.Line(5), "TRUE") ? "0" : Whole(lines.Line(3));
  caller.MinutesText = Whole(lines.Line(7));
  caller.GraphicsText = TrueFlag(lines.Line(8));
  return caller;
}

CallerInfo ReadCallInfo(TextView contents) {
  const DropFileLines lines(contents, kCallInfoLines);
  CallerInfo caller;
  caller.UserName = Whole(lines.Line(1));
  caller.BaudText = CallInfoSpeed(lines.Line(2));
  caller.MinutesText = Whole(lines.Line(5));
  if (lines.Line(6)) caller.GraphicsText = Is(lines.Line(6), "MONO") ? "" : "1";
  caller.PortText = LastCharacter(lines.Line(29));
  if (lines.Line(29) && Is(lines.Line(28), "LOCAL")) caller.PortText = "0";
  return caller;
}

CallerInfo ReadSfDat(TextView contents) {
  const DropFileLines lines(contents, kSfDatLines);
  CallerInfo caller;
  caller.UserName = Whole(lines.Line(2));
  caller.BaudText = WithBaud(lines.Line(5));
  caller.PortText = Whole(lines.Line(6));
  caller.MinutesText = Whole(lines.Line(7));
  caller.GraphicsText = TrueFlag(lines.Line(10));
  return caller;
}

CallerInfo ReadChainTxt(TextView contents) {
  const DropFileLines lines(contents, kChainTxtLines);
  CallerInfo caller;
  caller.UserName = Whole(lines.Line(3));
  caller.GraphicsText = Whole(lines.Line(14));
  caller.MinutesText = ChainTxtMinutes(lines.Line(16));
  caller.BaudText = Whole(lines.Line(20));
  caller.PortText = Whole(lines.Line(21));
  return caller;
}

// The handle is the name the caller goes by on the BBS; the real name
// stands in when there is none. Comm type 0 is a call on standard input and
// output whatever line 2 says; no line 1 names no port.
CallerInfo ReadDoor32Sys(TextView contents) {
  const DropFileLines lines(contents, kDoor32SysLines);
  CallerInfo caller;
  if (const MaybeLine comm = lines.Line(1)) {
    const int32_t type = ParseNumber(*comm);
    caller.PortText = "1";
    caller.HandedLine = type == kStandardIoComm
                            ? InheritedLine{kStandardIoDescriptor, kRawProtocol}
                            : InheritedLine{LineDescriptor(lines.Line(2)), type == kTelnetComm ? kTelnetProtocol : kRawProtocol};
  }
  caller.BaudText = WithBaud(lines.Line(3));
  const MaybeLine handle = lines.Line(7);
  caller.UserName = handle && !handle->empty() ? Whole(handle) : Whole(lines.Line(6));
  caller.MinutesText = Whole(lines.Line(9));
  caller.GraphicsText = Door32Graphics(lines.Line(10));
  caller.NodeText = Whole(lines.Line(11));
  return caller;
}

}  // namespace vorn
