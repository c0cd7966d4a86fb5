// The simulated world's time: a virtual clock that moves only when the
// program is blocked (in poll, ppoll, or a blocking read, write or connect)
// and nothing else in the world is due, and the events scheduled on it. The
// other parties (the caller, the host, watchers, the shell) are events: they
// run at the program's blocking points, in the order of their times, and
// those of one time in the order they were scheduled.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace vorn::sim {

// The program blocked with nothing in the world left to wake it, or ran on
// without ever blocking: the run cannot go on, and says where it stood.
class SimStuck : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SimWorld {
 public:
  using Step = std::function<void()>;

  int64_t Now() const { return now_; }  // microseconds on the monotonic clock
  void At(int64_t micros, Step step);   // at that moment (now, if it has passed)
  void After(int64_t micros, Step step) { At(now_ + micros, std::move(step)); }
  // Run once, each at one of the program's next blocking points, before
  // the clock moves: the world's answer to what the program just did.
  void AtNextBlock(Step step) { atBlock_.push_back(std::move(step)); }

  // Run at every blocking point, before the clock moves: a party that keeps
  // taking what the program sent. True when it did something the program
  // may see (room freed, bytes moved); a watch that did nothing lets time on.
  void EveryBlock(std::function<bool()> watch) { everyBlock_.push_back(std::move(watch)); }

  // At a blocking point: the watches, then one step at the moment it is
  // due, the clock moved up to it, unless it lies beyond `until`. False when
  // nothing was done.
  bool RunNext(std::optional<int64_t> until);
  void MoveTo(int64_t micros) { now_ = std::max(now_, micros); }
  size_t Pending() const { return events_.size() + atBlock_.size(); }  // steps still to come

 private:
  int64_t now_ = 1'000'000'000;  // a machine up for a while
  std::multimap<int64_t, Step> events_;
  std::deque<Step> atBlock_;
  std::vector<std::function<bool()>> everyBlock_;
};

// What the seed chooses of the kernel's liberties: how much of a read or a
// write goes through, a spurious EAGAIN, how late a timed wait ends. Off by
// default, so the simulated kernel answers as an idle machine would.
struct FaultRates {
  double shortCount = 0;     // a read or write moves only part of what it could
  double spuriousAgain = 0;  // a non-blocking call that could move bytes says EAGAIN
  double shortFileWrite = 0;  // a write to a regular file stops short
  bool timerSlack = false;   // timed waits end late, within Linux's slack
  bool niced = false;        // that slack as a niced thread's: 0.5 % instead of 0.1 %
};

class SimChoices {
 public:
  explicit SimChoices(uint64_t seed = 1, FaultRates rates = {}) : random_(seed), rates_(rates) {}

  void SetRates(FaultRates rates) { rates_ = rates; }
  const FaultRates& Rates() const { return rates_; }
  // How many of `count` bytes a call moves: all, or from 1 up, by the seed.
  size_t CountToMove(size_t count, double rate);
  bool SpuriousAgain();
  // How late a wait of `micros` ends: nothing, its whole slack (half the
  // time, as on an idle machine) or any part of it.
  int64_t Overshoot(int64_t micros);
  uint64_t Draw(uint64_t below) { return below == 0 ? 0 : random_() % below; }

 private:
  bool Chance(double rate) { return rate > 0 && (random_() >> 11) * 0x1.0p-53 < rate; }

  std::mt19937_64 random_;
  FaultRates rates_;
  int againsInARow_ = 0;  // a spurious EAGAIN never comes more than twice in a row
};

// The slack Linux gives a thread's poll or ppoll timeout: 0.1 % of it (0.5 %
// when the thread is niced), at most 100 ms, at least the thread's default
// timer slack of 50 µs.
int64_t PollSlackMicros(int64_t micros, bool niced = false);

}  // namespace vorn::sim
