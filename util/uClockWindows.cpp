// The coarse steady clock on Windows.

#include "uClock.h"

#include <windows.h>

TCoarseSteadyClock::time_point TCoarseSteadyClock::now() noexcept {
  // GetTickCount64 reads shared memory the kernel updates every tick (about 16 ms): no kernel
  // call, and it never goes backwards.
  return time_point(std::chrono::milliseconds(GetTickCount64()));
}
