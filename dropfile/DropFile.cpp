// The drop-file reader's entry: the local defaults, the file found by DOS
// rules, read only as far as its kind's table goes, and the caller's data
// taken from it by that kind's reader.
#include "dropfile/DropFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "dropfile/DropFileTables.h"
#include "platform/DosFiles.h"
#include "platform/TextServices.h"

namespace vorn {
namespace {

struct DropFileLayout {
  DropFileKind kind;
  CallerInfo (*read)(TextView contents);
  size_t lines;  // CR-ended lines the table reads; 0 for the raw record
  size_t bytes;  // bytes of the raw record; 0 for the line formats
};

constexpr std::array<DropFileLayout, 8> kLayouts = {{
    {kDorInfo, ReadDorInfo, kDorInfoLines, 0},
    {kDoorSys, ReadDoorSys, kDoorSysLines, 0},
    {kInfoBbs, ReadInfoBbs, kInfoBbsLines, 0},
    {kCallInfo, ReadCallInfo, kCallInfoLines, 0},
    {kSfDat, ReadSfDat, kSfDatLines, 0},
    {kChainTxt, ReadChainTxt, kChainTxtLines, 0},
    {kPcBoard, ReadPcBoard, 0, kPcBoardRecordBytes},
    {kDoor32Sys, ReadDoor32Sys, kDoor32SysLines, 0},
}};

const DropFileLayout* LayoutOf(DropFileKind kind) {
  const auto found = std::find_if(kLayouts.begin(), kLayouts.end(),
                                  [kind](const DropFileLayout& layout) { return layout.kind == kind; });
  return found == kLayouts.end() ? nullptr : &*found;
}

CallerInfo LocalDefaults() { return {"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "180"}; }

// The file's first bytes, as far as the layout reads and never past
// kLongestDropFile, so that an oversized file is not read to its end;
// nothing on a read error.
std::optional<Text> ReadLayoutBytes(std::FILE* file, const DropFileLayout& layout) {
  Text contents;
  size_t carriageReturns = 0;
  std::array<char, 4096> block;
  while (contents.size() < kLongestDropFile &&
         (layout.bytes > 0 ? contents.size() < layout.bytes : carriageReturns < layout.lines)) {
    const size_t wanted = std::min(block.size(), kLongestDropFile - contents.size());
    const size_t count = std::fread(block.data(), 1, wanted, file);
    if (count == 0) break;
    contents.append(block.data(), count);
    carriageReturns += static_cast<size_t>(std::count(block.data(), block.data() + count, '\r'));
  }
  if (std::ferror(file)) return std::nullopt;
  return contents;
}

}  // namespace

CallerInfo ParseDropFile(DropFileKind kind, TextView contents) {
  if (kind == kLocalDropFile) return LocalDefaults();
  const DropFileLayout* layout = LayoutOf(kind);
  if (layout == nullptr) return {};
  CallerInfo caller = layout->read(contents);
  caller.UserName = ProperName(caller.UserName);
  return caller;
}

// A file that exists but cannot be opened or read fails like a missing one:
// empty fields would start a call for a caller the door knows nothing of.
std::optional<CallerInfo> ReadDropFile(TextView path) {
  if (path.empty()) return LocalDefaults();
  if (FileExists(path) == 0) return std::nullopt;
  const DropFileLayout* layout = LayoutOf(DropFileKindOf(path));
  if (layout == nullptr) return std::nullopt;
  std::FILE* file = OpenDosFileForReading(path);
  if (file == nullptr) return std::nullopt;
  const std::optional<Text> contents = ReadLayoutBytes(file, *layout);
  std::fclose(file);
  if (!contents) return std::nullopt;
  return ParseDropFile(layout->kind, *contents);
}

}  // namespace vorn
