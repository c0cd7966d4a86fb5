// The drop-file formats, one row each: the kind, the test on the path that
// names it, its reader and how far into the file the reader looks. The
// tests look at the whole path, directory names included, and run in the
// rows' order with the last one that holds winning: CALLINFO.BBS also ends
// in INFO.BBS and is read as CALLINFO, and a DOOR.SYS under a PCBOARD
// directory is a PCBOARD record. DOOR32.SYS, the newest, comes last, so it
// wins over any directory name; it does not contain "DOOR.SYS", so the two
// never meet. A new format is one more row here and its reader.
#include "dropfile/DropFileTables.h"

namespace vorn {
namespace {

bool Contains(TextView path, TextView part) { return path.find(part) != TextView::npos; }

constexpr DropFileFormat kFormats[] = {
    {kDorInfo, [](TextView path) { return Contains(path, "DORINFO"); }, ReadDorInfo, kDorInfoLines, 0},
    {kDoorSys, [](TextView path) { return Contains(path, "DOOR.SYS"); }, ReadDoorSys, kDoorSysLines, 0},
    {kInfoBbs, [](TextView path) { return path.ends_with("INFO.BBS"); }, ReadInfoBbs, kInfoBbsLines, 0},
    {kCallInfo, [](TextView path) { return Contains(path, "CALLINF"); }, ReadCallInfo, kCallInfoLines, 0},
    {kSfDat, [](TextView path) { return Contains(path, "SF") && Contains(path, ".DAT"); }, ReadSfDat, kSfDatLines, 0},
    {kChainTxt, [](TextView path) { return Contains(path, "CHAIN.TXT"); }, ReadChainTxt, kChainTxtLines, 0},
    {kPcBoard, [](TextView path) { return Contains(path, "PCBOARD"); }, ReadPcBoard, 0, kPcBoardRecordBytes},
    {kDoor32Sys, [](TextView path) { return Contains(path, "DOOR32.SYS"); }, ReadDoor32Sys, kDoor32SysLines, 0},
};

}  // namespace

const DropFileFormat* FormatNamedBy(TextView path) {
  const DropFileFormat* named = nullptr;
  for (const DropFileFormat& format : kFormats) {
    if (format.named(path)) named = &format;
  }
  return named;
}

const DropFileFormat* FormatOf(DropFileKind kind) {
  for (const DropFileFormat& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

DropFileKind DropFileKindOf(TextView path) {
  if (path.empty()) return kLocalDropFile;
  const DropFileFormat* format = FormatNamedBy(path);
  return format == nullptr ? kNoDropFile : format->kind;
}

}  // namespace vorn
