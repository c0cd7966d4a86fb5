// dropfile/: the drop-file reader, its kinds and their line tables.
//
// The drop-file reader: which of eight BBS drop-file formats a path names,
// and the caller's name, connection, port, graphics and minutes from it, and
// for DOOR32.SYS the line the BBS hands over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/LineProtocolNames.h"
#include "platform/Text.h"
#include "platform/kernel/Kernel.h"

namespace vorn {

enum DropFileKind : int16_t {
  kNoDropFile = -1,
  kLocalDropFile = 0,
  kDorInfo = 1,
  kDoorSys = 2,
  kInfoBbs = 3,
  kCallInfo = 4,
  kSfDat = 5,
  kChainTxt = 6,
  kPcBoard = 7,
  kDoor32Sys = 8,
};

// The descriptor of a handed line when the file gives no number for it, or
// says the caller is on standard input and output: the machine takes a
// negative descriptor for standard input and output.
inline constexpr int32_t kStandardIoDescriptor = -1;

// The caller's line as DOOR32.SYS hands it over: a descriptor the door
// inherited from the BBS, speaking telnet or not, or kStandardIoDescriptor.
struct InheritedLine {
  int32_t descriptor = kStandardIoDescriptor;
  std::string_view protocol = kRawProtocol;

  bool operator==(const InheritedLine&) const = default;
};

struct CallerInfo {
  Text UserName;
  Text Location;
  Text BaudText;
  Text PortText;
  Text GraphicsText;
  Text MinutesText;
  Text NodeText = {};  // the node the BBS runs the call on; empty when the file names none
  std::optional<InheritedLine> HandedLine = {};  // DOOR32.SYS with a serial or telnet line only

  bool operator==(const CallerInfo&) const = default;
};

// The most of one drop-file line that is kept, far past any real field, so
// that a line of any size costs no more memory than this; the lines after a
// longer one are still read.
inline constexpr size_t kLongestDropFileLine = 4 * 1024;

// The kind a path (already upper-cased) names; kNoDropFile when none.
DropFileKind DropFileKindOf(TextView path);

// The caller as a drop file's contents give it when read as the given kind
// (1..8), the name already through ProperName; the local defaults for
// kLocalDropFile; empty fields for any other kind.
CallerInfo ParseDropFile(DropFileKind kind, TextView contents);

// Local defaults for an empty path; nothing when the file does not exist,
// is not a regular file, cannot be read, or its name matches no kind.
std::optional<CallerInfo> ReadDropFile(Kernel& files, TextView path);

}  // namespace vorn
