// The real machine's idle on a caller's socket: it sleeps toward a due tick
// an hour ahead and ends long before it for the caller's byte or a signal;
// waiting for a local key alone, the caller's waiting bytes do not end it
// over and over; told to wake every tick, it ends at the next tick. A wait
// that failed to wake would sleep the hour and the test would not finish.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "platform/posix/PosixMachine.h"
#include "tests/posix/SocketLine.h"

namespace vorn {
namespace {

constexpr int32_t kHourOfTicks = 65543;

class IdleWait : public ::testing::Test {
 protected:
  explicit IdleWait(bool wakeEveryTick = false) {
    PosixSettings settings = testing::LineSettings({LineKind::kDescriptor, line_.door(), {}});
    settings.wakeEveryTick = wakeEveryTick;
    machine_.emplace(settings);
    testing::OpenAsFossil(*machine_, 0);
  }

  int32_t AnHourAhead() { return (machine_->TickCount() + kHourOfTicks) % kTicksPerDay; }
  void CallerSends(char byte) { ASSERT_EQ(::send(line_.caller(), &byte, 1, 0), 1); }

  testing::SocketPair line_;
  std::optional<PosixMachine> machine_;  // destroyed before the line it uses
};

// Signals the idling thread every 20 ms until it has woken, so that one
// surely comes while it sleeps.
class SignalsWhileIdle {
 public:
  explicit SignalsWhileIdle(int signal)
      : sender_([this, signal, idler = ::pthread_self()] {
          while (!woken_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ::pthread_kill(idler, signal);
          }
        }) {}
  ~SignalsWhileIdle() {
    woken_ = true;
    sender_.join();
  }

 private:
  std::atomic<bool> woken_{false};
  std::thread sender_;
};

TEST_F(IdleWait, TheCallersByteEndsItLongBeforeItsTick) {
  const int32_t due = AnHourAhead();
  std::thread caller([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    CallerSends('k');
  });
  while (machine_->SerialCharsWaiting() == 0) machine_->IdleUntil(due, WakeOn::kInput);
  caller.join();
  EXPECT_GT(TicksAhead(machine_->TickCount(), due), 0);
  EXPECT_EQ(machine_->SerialReadChar(), 'k');
}

TEST_F(IdleWait, ASignalEndsIt) {
  for (const int signal : {SIGWINCH, SIGHUP}) {
    SCOPED_TRACE(signal);
    const int32_t due = AnHourAhead();
    {
      const SignalsWhileIdle signals(signal);
      machine_->IdleUntil(due, WakeOn::kInput);
    }
    EXPECT_GT(TicksAhead(machine_->TickCount(), due), 0);
  }
  EXPECT_NE(machine_->SerialCarrierLost(), 0) << "a hang-up seen on no terminal is the caller's";
}

// A pause for a local key sleeps through to its tick with the caller's byte
// waiting: a handful of idles, not one after another at once.
TEST_F(IdleWait, WaitingForALocalKeyTheCallersBytesLeaveItAsleep) {
  CallerSends('x');
  ASSERT_NE(machine_->SerialCharsWaiting(), 0);
  const int32_t due = (machine_->TickCount() + 3) % kTicksPerDay;
  int idles = 0;
  for (; TicksAhead(machine_->TickCount(), due) > 0; ++idles) machine_->IdleUntil(due, WakeOn::kLocalKey);
  EXPECT_LE(idles, 4);
  EXPECT_EQ(machine_->SerialReadChar(), 'x') << "and the byte is still there";
}

class IdleWaitEveryTick : public IdleWait {
 protected:
  IdleWaitEveryTick() : IdleWait(true) {}
};

TEST_F(IdleWaitEveryTick, EndsAtTheNextTick) {
  const int32_t due = AnHourAhead();
  machine_->IdleUntil(due, WakeOn::kInput);
  EXPECT_GT(TicksAhead(machine_->TickCount(), due), 0);
}

}  // namespace
}  // namespace vorn
