#pragma once
// Elapsed time for pacing what is shown while a conversion runs.

#include <chrono>
#include <cstdint>

// A steady clock (it never goes backwards) cheap enough to read after every block: it is read
// without asking the kernel, at the price of a few milliseconds of grain, plenty for pacing a
// progress line or the window's pending events.
struct TCoarseSteadyClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TCoarseSteadyClock>;
  static constexpr bool is_steady = true;
  static time_point now() noexcept;
};

// Milliseconds of that clock, for code that keeps its times as plain numbers.
inline std::int64_t MonotonicMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             TCoarseSteadyClock::now().time_since_epoch())
      .count();
}
