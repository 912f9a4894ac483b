// Close requests and interrupts on Windows. Skeleton: to be completed.

#include "uSignals.h"

TCloseRequests* TCloseRequests::Install() {
  return nullptr;
}

int TCloseRequests::Take() {
  return 0;
}

void IgnoreFileSizeLimitSignal() {}
void CatchInterruptSignals() {}
int InterruptSignal() {
  return 0;
}
void EndByInterruptSignal() {}
