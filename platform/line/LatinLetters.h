// The base letter of a Latin letter with diacritics (ň is n, ǎ is a, ạ is
// a): the letter its canonical decomposition starts with, where that is an
// ASCII letter followed only by combining marks. For a typed letter that
// CP437 lacks, this is its closest CP437 letter; a letter of its own (ø, ł,
// ŋ) and every symbol have none.
#pragma once

#include <optional>

namespace vorn {

std::optional<char> BaseLatinLetter(char32_t codePoint);

}  // namespace vorn
