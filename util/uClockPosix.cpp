// The coarse steady clock over clock_gettime.

#include "uClock.h"

#include <ctime>

TCoarseSteadyClock::time_point TCoarseSteadyClock::now() noexcept {
  timespec Ts{};
  // The coarse clock is read without a system call; CLOCK_MONOTONIC never goes backwards.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &Ts);
  return time_point(std::chrono::seconds(Ts.tv_sec) + std::chrono::nanoseconds(Ts.tv_nsec));
}
