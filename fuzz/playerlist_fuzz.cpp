// Arbitrary PLAYERS.LST bytes through the item-rule reader: it must end, count
// 0 to 10 entries, invent no bytes, and read back plain entries exactly as
// registration writes them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/PlayerList.h"
#include "platform/TextServices.h"

namespace {

using vorn::PlayerEntry;
using vorn::Text;

// Texts the item rule gives back unchanged once written as a line.
bool IsPlain(const Text& item) {
  if (item.find_first_of(",\"\r\n", 0) != Text::npos || item.find('\0') != Text::npos) return false;
  return item.empty() || (item.front() != ' ' && item.front() != '\t' && item.back() != ' ');
}

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vorn::TextView bytes(reinterpret_cast<const char*>(data), size);
  const vorn::PlayerList list = vorn::ParsePlayerList(bytes);
  const int32_t count = vorn::ParseNumber(list.PlayerCount);
  Require(count >= 0 && count <= vorn::kPlayersShown && list.PlayerCount == std::to_string(count));

  Text written;
  size_t itemBytes = 0;
  bool plain = true;
  for (int32_t k = 0; k < count; ++k) {
    const PlayerEntry& entry = list.entries[k];
    for (const Text* item : {&entry.Item1, &entry.Item2, &entry.Item3}) {
      itemBytes += item->size();
      plain = plain && IsPlain(*item);
    }
    written += vorn::PlayerEntryLines(entry);
  }
  Require(itemBytes <= size);
  if (!plain) return 0;

  const vorn::PlayerList again = vorn::ParsePlayerList(written);
  Require(again.PlayerCount == list.PlayerCount);
  for (int32_t k = 0; k < count; ++k) {
    Require(again.entries[k].Item1 == list.entries[k].Item1 && again.entries[k].Item2 == list.entries[k].Item2 &&
            again.entries[k].Item3 == list.entries[k].Item3);
  }
  return 0;
}
