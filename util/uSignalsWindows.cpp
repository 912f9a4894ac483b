// The converter's interrupts on Windows, through the console's control handler. The window needs
// no close requests here: a Win32 window gets WM_CLOSE and WM_ENDSESSION as messages of its own.

#include "uSignals.h"

#include <atomic>
#include <csignal>

#include <windows.h>

TCloseRequests* TCloseRequests::Install() {
  return nullptr;
}

int TCloseRequests::Take() {
  return 0;
}

namespace {

std::atomic<int> CaughtSignal{0};
constexpr int BrokenPipe = 13;

// The first signal that asks the program to end is the one it ends by. A broken pipe only counts
// while nothing else came: after Ctrl+C the reader of a pipe is often gone too, and the status
// line written then must not turn the interrupt into a plain failure.
void Note(int Signal) {
  int Now = CaughtSignal.load();
  while ((Now == 0 || (Now == BrokenPipe && Signal != BrokenPipe)) &&
         !CaughtSignal.compare_exchange_weak(Now, Signal)) {
  }
}

// Runs on a thread of its own that the system starts for each event. Ctrl+C and Ctrl+Break are
// only noted: the conversion stops after its block. For a closed console, a log-off or a
// shut-down the system ends the process as soon as this returns, so it does not return: the
// conversion stops after its block, removes its temporary and ends the process itself
// (EndByInterruptSignal), within the few seconds the system waits before ending it anyway.
BOOL WINAPI OnConsoleControl(DWORD Event) {
  int Signal = 0;
  switch (Event) {
  case CTRL_C_EVENT:
    Signal = SIGINT;
    break;
  case CTRL_BREAK_EVENT:
    Signal = SIGBREAK;
    break;
  case CTRL_CLOSE_EVENT:
  case CTRL_LOGOFF_EVENT:
  case CTRL_SHUTDOWN_EVENT:
    Signal = SIGTERM;
    break;
  default:
    return FALSE;
  }
  Note(Signal);
  if (Event == CTRL_C_EVENT || Event == CTRL_BREAK_EVENT)
    return TRUE;
  Sleep(INFINITE);
  return TRUE;
}

} // namespace

// Windows has no limit on a file's size that ends a process.
void IgnoreFileSizeLimitSignal() {}

void CatchInterruptSignals() {
  // A process started with Ctrl+C turned off (a new process group, "start /b") never sees the
  // handler called for it, so that choice of the parent's holds as an ignored SIGINT does.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

int InterruptSignal() {
  return CaughtSignal.load(std::memory_order_relaxed);
}

void NoteBrokenPipe() {
  Note(BrokenPipe);
}

void EndByInterruptSignal() {
  const int Signal = CaughtSignal.load();
  if (Signal == 0 || Signal == BrokenPipe)
    return;
  // As the system's own handler ends a console program on Ctrl+C, so that a batch file or a
  // parent sees that it was interrupted.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}
