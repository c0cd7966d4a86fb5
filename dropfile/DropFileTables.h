// One reader per drop-file kind, each following its format's table of lines
// (or, for PCBOARD, of byte positions), and the formats' rows that tie each
// kind to its name test and reader. The readers give the name as found;
// ProperName comes after. A file may end early: the lines and bytes it holds
// are taken as the table says, and a field whose line or bytes are missing
// stays empty rather than being made up.
#pragma once

#include <cstddef>

#include "dropfile/DropFile.h"

namespace vorn {

// How far into the file each table reads.
constexpr size_t kDorInfoLines = 12;
constexpr size_t kDoorSysLines = 20;
constexpr size_t kInfoBbsLines = 9;
constexpr size_t kCallInfoLines = 29;
constexpr size_t kSfDatLines = 11;
constexpr size_t kChainTxtLines = 32;
constexpr size_t kPcBoardRecordBytes = 127;
constexpr size_t kDoor32SysLines = 11;

CallerInfo ReadDorInfo(TextView contents);
CallerInfo ReadDoorSys(TextView contents);
CallerInfo ReadInfoBbs(TextView contents);
CallerInfo ReadCallInfo(TextView contents);
CallerInfo ReadSfDat(TextView contents);
CallerInfo ReadChainTxt(TextView contents);
CallerInfo ReadPcBoard(TextView contents);
CallerInfo ReadDoor32Sys(TextView contents);

struct DropFileFormat {
  DropFileKind kind;
  bool (*named)(TextView path);  // the test on the upper-cased path
  CallerInfo (*read)(TextView contents);
  size_t lines;  // lines the reader takes; 0 for the raw record
  size_t bytes;  // bytes of the raw record; 0 for the line formats
};

// The format the last name test that holds names; none when no test holds.
const DropFileFormat* FormatNamedBy(TextView path);
const DropFileFormat* FormatOf(DropFileKind kind);

}  // namespace vorn
