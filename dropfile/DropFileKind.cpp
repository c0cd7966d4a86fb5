// Which drop-file format a path names, by the name alone. The tests look at
// the whole path, directory names included, and run in a fixed order with
// the last one that holds winning: CALLINFO.BBS also ends in INFO.BBS and is
// read as CALLINFO, and a DOOR.SYS under a PCBOARD directory is a PCBOARD
// record. DOOR32.SYS, the newest, comes last, so it wins over any directory
// name; it does not contain "DOOR.SYS", so the two never meet.
#include <array>

#include "dropfile/DropFile.h"

namespace vorn {
namespace {

bool Contains(TextView path, TextView part) { return path.find(part) != TextView::npos; }

struct KindTest {
  DropFileKind kind;
  bool (*holds)(TextView path);
};

constexpr std::array<KindTest, 8> kKindTests = {{
    {kDorInfo, [](TextView path) { return Contains(path, "DORINFO"); }},
    {kDoorSys, [](TextView path) { return Contains(path, "DOOR.SYS"); }},
    {kInfoBbs, [](TextView path) { return path.ends_with("INFO.BBS"); }},
    {kCallInfo, [](TextView path) { return Contains(path, "CALLINF"); }},
    {kSfDat, [](TextView path) { return Contains(path, "SF") && Contains(path, ".DAT"); }},
    {kChainTxt, [](TextView path) { return Contains(path, "CHAIN.TXT"); }},
    {kPcBoard, [](TextView path) { return Contains(path, "PCBOARD"); }},
    {kDoor32Sys, [](TextView path) { return Contains(path, "DOOR32.SYS"); }},
}};

}  // namespace

DropFileKind DropFileKindOf(TextView path) {
  if (path.empty()) return kLocalDropFile;
  DropFileKind kind = kNoDropFile;
  for (const KindTest& test : kKindTests) {
    if (test.holds(path)) kind = test.kind;
  }
  return kind;
}

}  // namespace vorn
