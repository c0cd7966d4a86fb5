// A timed sleep's lateness. Linux lets the timeout of an ordinary thread's
// poll run late by its slack: 0.1 % of the timeout (0.5 % for a niced
// thread), at most 100 ms, at least the thread's own timer slack. A wait of
// a minute may so end a tick (55 ms) after its due moment. Both machines
// sleep toward a due moment in two steps: a long sleep that ends early by
// more than its slack, then a short one, whose slack is a fraction of a
// millisecond.
#pragma once

#include <cstdint>

namespace vorn {

// The most a sleep of `micros` may overshoot: 0.5 % of it, at most 100 ms,
// at least 50 µs.
int64_t MostTimerSlackMicros(int64_t micros);

// How long to sleep toward a moment `micros` ahead so that the wake, however
// late within its slack, comes no later: a short wait whole, a long one
// ended early by a margin above its slack. The sleeper then looks at the
// clock again and sleeps the rest.
int64_t FirstSleepMicros(int64_t micros);

}  // namespace vorn
