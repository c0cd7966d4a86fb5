#include "platform/line/LatinLetters.h"

#include <string_view>

namespace vorn {
namespace {

// From `first` on, the base letter of each code point in turn, '.' for
// none: Latin-1's letters and Latin Extended-A, the letters of Extended-B
// that decompose, and Latin Extended Additional (Vietnamese among them).
struct LetterBlock {
  char32_t first;
  std::string_view bases;
};

constexpr char kNoBase = '.';

constexpr LetterBlock kLetterBlocks[] = {
    {0x00C0,
     "AAAAAA.CEEEEIIII.NOOOOO..UUUUY.."
     "aaaaaa.ceeeeiiii.nooooo..uuuuy.y"
     "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGg"
     "GgGgHh..IiIiIiIiI...JjKk.LlLlLl."
     "...NnNnNn...OoOoOo..RrRrRrSsSsSs"
     "SsTtTt..UuUuUuUuUuUuWwYyYZzZzZz"},
    {0x01A0,
     "Oo.............Uu..............."
     ".............AaIiOoUuUuUuUuUu.Aa"
     "Aa....GgKkOoOo..j...Gg..NnAa...."
     "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh"
     "......AaEeOoOoOoOoYy"},
    {0x1E00,
     "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFf"
     "GgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"
     "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRr"
     "SsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"
     "WwWwWwWwWwXxXxYyZzZzZzhtwy......"
     "AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"
     "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOo"
     "OoOoUuUuUuUuUuUuUuYyYyYyYy"},
};

}  // namespace

std::optional<char> BaseLatinLetter(char32_t codePoint) {
  for (const LetterBlock& block : kLetterBlocks) {
    if (codePoint < block.first || codePoint - block.first >= block.bases.size()) continue;
    const char base = block.bases[codePoint - block.first];
    if (base != kNoBase) return base;
  }
  return std::nullopt;
}

}  // namespace vorn
