/*
 * Checks the small text helpers: picking a character by position, reading a number from the start
 * of a text, writing a 16-bit number and capitalising a name. The tests share no state, and the
 * larger ones walk a table of inputs and results. The two number readers take the same texts and
 * part only where the value leaves 32 bits.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/TextServices.h"

namespace vorn {
namespace {

// Positions count from 1, and -1 means outside the text. Bytes come back unsigned, so that 0xFF is
// 255 and cannot be taken for that -1.
TEST(CharAt, PositionsInsideAndOutsideTheText) {
  EXPECT_EQ(CharAt("abc", 0), -1);
  EXPECT_EQ(CharAt("abc", 3), 99);
  EXPECT_EQ(CharAt("abc", 4), -1);
  EXPECT_EQ(CharAt("abc", -1), -1);
  EXPECT_EQ(CharAt("\xff", 1), 255);
}

TEST(ParseNumber, DecimalHexSignAndWrap) {
  struct Case {
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {"", 0},       {"  42x", 42},  {"-7", -7},       {"COM1", 0},     {"&H1F", 31},      {"&h1f", 31},
      {"-", 0},      {"99999", 99999}, {" 45", 45},    {"&H", 0},       {"&", 0},          {"4294967297", 1},
      {"- 5", 0},    {"12.5", 12},   {"&HFFFFFFFF", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
  // Callers that narrow to 16 bits get the wrapped value: 99999 - 2 * 65536 = -31073.
  EXPECT_EQ(static_cast<int16_t>(ParseNumber("99999")), -31073);
}

// The same grammar as ParseNumber; past 32 bits the nearest end, not a wrap.
TEST(ParseNumberSaturated, HoldsAtTheEndsOfTheRange) {
  constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
  constexpr int32_t kLeast = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* text;
    int32_t value;
  };
  // Hex digits count as a positive number here, so &HFFFFFFFF is 4294967295 and stops at the top,
  // where ParseNumber gives -1.
  const Case cases[] = {
      {"", 0},           {"  42x", 42},          {"-7", -7},       {"&H1F", 31},     {"COM1", 0},
      {"2147483647", kMost}, {"2147483648", kMost}, {"4294967297", kMost}, {"99999999999", kMost},
      {"-2147483648", kLeast}, {"-99999999999", kLeast}, {"&HFFFFFFFF", kMost},
      {"999999999999999999999999999999", kMost},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumberSaturated(c.text), c.value) << '"' << c.text << '"';
}

TEST(NumTextTest, DecimalWithoutBlanks) {
  const struct {
    int16_t n;
    const char* text;
  } kCases[] = {{0, "0"}, {42, "42"}, {-5, "-5"}, {32767, "32767"}, {-32768, "-32768"}};
  for (const auto& c : kCases) EXPECT_EQ(NumText(c.n), c.text);
}

// A letter is raised only at the start or right after a separator. A digit or a code-page letter
// is no separator, so the L after 9 or \x84 is lowered.
TEST(ProperNameTest, CapitalisesAfterSeparatorsAsciiOnly) {
  const struct {
    Text name;
    Text proper;
  } kCases[] = {
      {"", ""},
      {"x", "X"},
      {"ANNE-MARIE", "Anne-Marie"},
      {"o'NEIL-smith jr.x", "O'Neil-Smith Jr.X"},
      {"JOHN ", "John "},
      {"..a", "..A"},
      {"\x84LAN \x8eRIK", "\x84lan \x8erik"},  // code-page letters stay as they are
      {"9LIVES", "9lives"},
  };
  for (const auto& c : kCases) EXPECT_EQ(ProperName(c.name), c.proper) << c.name;
}

}  // namespace
}  // namespace vorn
