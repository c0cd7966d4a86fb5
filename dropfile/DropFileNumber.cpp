#include "dropfile/DropFileNumber.h"

#include <algorithm>
#include <limits>

namespace vorn {
namespace {

// Far past every width rounded to, and small enough that ten times it fits.
constexpr int64_t kLargestWhole = int64_t{1} << 40;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the digits after the point take the whole part up by one.
bool FractionRoundsUp(TextView fraction, int64_t whole) {
  const size_t digits = std::find_if_not(fraction.begin(), fraction.end(), IsDigit) - fraction.begin();
  if (digits == 0 || fraction[0] < '5') return false;
  if (fraction[0] > '5') return true;
  const TextView rest = fraction.substr(1, digits - 1);
  if (rest.find_first_not_of('0') != TextView::npos) return true;
  return whole % 2 == 1;
}

int64_t RoundedNumber(TextView line) {
  size_t i = std::min(line.find_first_not_of(' '), line.size());
  const bool negative = i < line.size() && line[i] == '-';
  if (negative) ++i;
  int64_t whole = 0;
  for (; i < line.size() && IsDigit(line[i]); ++i) whole = std::min(whole * 10 + (line[i] - '0'), kLargestWhole);
  if (i < line.size() && line[i] == '.' && FractionRoundsUp(line.substr(i + 1), whole)) ++whole;
  return negative ? -whole : whole;
}

template <typename Integer>
Integer RoundedWithin(TextView line) {
  return static_cast<Integer>(std::clamp<int64_t>(RoundedNumber(line), std::numeric_limits<Integer>::min(),
                                                  std::numeric_limits<Integer>::max()));
}

}  // namespace

int16_t RoundedNumber16(TextView line) { return RoundedWithin<int16_t>(line); }
int32_t RoundedNumber32(TextView line) { return RoundedWithin<int32_t>(line); }

}  // namespace vorn
