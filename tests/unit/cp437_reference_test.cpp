// The CP437 glyph table and the base letters of typed Latin letters, checked
// whole against references that are not ours: Python's cp437 codec and its
// Unicode database, read at test time (tests/unit/fixtures/cp437_reference.py).
// The UTF-8 output, the console, the caller's keys and the call log all read
// the one table, so only an outside reference can tell a swapped entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "platform/line/Cp437Glyphs.h"
#include "platform/line/LatinLetters.h"

namespace vorn {
namespace {

// The reference's lines "<hex> <value>", by the hex number.
std::map<char32_t, std::string> Reference(const std::string& what) {
  const std::string command = "python3 " VORN_SOURCE_DIR "/tests/unit/fixtures/cp437_reference.py " + what;
  std::map<char32_t, std::string> lines;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  std::istringstream in(output);
  std::string key, value;
  while (in >> key >> value) lines[static_cast<char32_t>(std::stoul(key, nullptr, 16))] = value;
  return lines;
}

TEST(Cp437Reference, EveryGlyphIsTheOneTheReferenceGives) {
  const std::map<char32_t, std::string> glyphs = Reference("glyphs");
  ASSERT_EQ(glyphs.size(), 255u) << "python3 gave no reference";
  for (const auto& [byte, glyph] : glyphs) {
    EXPECT_EQ(static_cast<uint32_t>(Cp437Glyph(static_cast<uint8_t>(byte))), std::stoul(glyph, nullptr, 16))
        << "byte " << std::hex << static_cast<uint32_t>(byte);
  }
  EXPECT_EQ(Cp437Glyph(0), U' ');  // NUL draws as a blank on the PC screen
}

// Every Latin letter whose canonical decomposition is an ASCII letter and
// marks folds to that letter, and no other character in Unicode's first
// planes folds at all.
TEST(Cp437Reference, ExactlyTheLatinLettersWithMarksHaveABaseLetter) {
  const std::map<char32_t, std::string> letters = Reference("letters");
  ASSERT_GT(letters.size(), 400u) << "python3 gave no reference";
  for (char32_t codePoint = 0x80; codePoint < 0x30000; ++codePoint) {
    const auto expected = letters.find(codePoint);
    const std::optional<char> base = BaseLatinLetter(codePoint);
    if (expected == letters.end()) {
      EXPECT_EQ(base, std::nullopt) << "U+" << std::hex << static_cast<uint32_t>(codePoint);
    } else {
      EXPECT_EQ(base, expected->second[0]) << "U+" << std::hex << static_cast<uint32_t>(codePoint);
    }
  }
}

}  // namespace
}  // namespace vorn
