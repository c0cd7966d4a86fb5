// Where a generated call's choices come from: a seeded generator for the
// soak, or the fuzzer's bytes, read a few at a time (zeros once they run
// out, so every input makes a call). One seed or one input fixes the call.
#pragma once

#include <cstdint>
#include <random>
#include <span>

namespace vorn::sim {

class Choices {
 public:
  explicit Choices(uint64_t seed) : random_(seed) {}
  explicit Choices(std::span<const uint8_t> bytes) : bytes_(bytes), fromBytes_(true) {}

  // A number in [0, n), n > 0.
  uint32_t Below(uint32_t n) { return n <= 1 ? 0 : Next() % n; }
  uint32_t Between(uint32_t low, uint32_t high) { return low + Below(high - low + 1); }
  // True in `percent` of a hundred.
  bool Chance(uint32_t percent) { return Below(100) < percent; }
  uint8_t Byte() { return static_cast<uint8_t>(Next()); }
  bool Exhausted() const { return fromBytes_ && at_ >= bytes_.size(); }

 private:
  uint32_t Next() {
    if (!fromBytes_) return static_cast<uint32_t>(random_());
    uint32_t value = 0;
    for (int i = 0; i < 2; ++i) value = value << 8 | (at_ < bytes_.size() ? bytes_[at_++] : 0);
    return value;
  }

  std::mt19937_64 random_;
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool fromBytes_ = false;
};

}  // namespace vorn::sim
