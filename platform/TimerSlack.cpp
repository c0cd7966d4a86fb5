#include "platform/TimerSlack.h"

#include <algorithm>

namespace vorn {
namespace {

constexpr int64_t kLeastSlackMicros = 50;       // an ordinary thread's timer slack
constexpr int64_t kMostSlackMicros = 100'000;   // the kernel's cap on a poll's slack
constexpr int64_t kSlackDivisor = 200;          // 0.5 %, a niced thread's share (0.1 % otherwise)
// A sleep this short is taken whole: its slack is at most 1 ms, well
// inside the 55 ms tick it ends in.
constexpr int64_t kWholeSleepMicros = 200'000;

}  // namespace

int64_t MostTimerSlackMicros(int64_t micros) {
  return std::clamp(micros / kSlackDivisor, kLeastSlackMicros, kMostSlackMicros);
}

// Twice the slack of the whole wait, at most 200 ms, is more than the first
// sleep's own slack, and leaves a rest short enough to be slept whole.
int64_t FirstSleepMicros(int64_t micros) {
  if (micros <= kWholeSleepMicros) return micros;
  return micros - std::min(2 * micros / kSlackDivisor, 2 * kMostSlackMicros);
}

}  // namespace vorn
