#pragma once
// The signals that ask the program to end, in one place. The window takes them as requests to
// close from its event loop; the converter notes them and stops between two blocks. No signal
// handler does more than note the signal: everything else happens in the program's own code.

#include <cstdint>

// The requests to close the window (SIGTERM, SIGINT, SIGHUP), delivered to the event loop
// instead of ending the process inside a signal handler, so that the window closes as its close
// button does and saves its settings.
class TCloseRequests {
public:
  // The process's one instance, its handlers installed on the first call; nullptr when they
  // cannot be installed (then a signal ends the program as it always would), and always on
  // Windows, where the window gets the requests to close as messages (WM_CLOSE, WM_ENDSESSION).
  static TCloseRequests* Install();

  TCloseRequests(const TCloseRequests&) = delete;
  TCloseRequests& operator=(const TCloseRequests&) = delete;
  TCloseRequests(TCloseRequests&&) = delete;
  TCloseRequests& operator=(TCloseRequests&&) = delete;
  ~TCloseRequests() = default;

  // What an event loop waits on; it becomes ready when a request has come. Only for handing to
  // the toolkit's notifier: a readable, non-blocking pipe end for a socket notifier here.
  std::intptr_t NativeHandle() const { return Handle_; }
  // Takes every request that came since the last call: the signal of the last one, 0 when none
  // came.
  int Take();

private:
  explicit TCloseRequests(std::intptr_t Handle) : Handle_(Handle) {}
  std::intptr_t Handle_;
};

// Lets a write past the process's file-size limit fail with "File too large" instead of ending
// the program, so that the conversion can remove its temporary file and report the error.
// Nothing to do on Windows, which has no such limit.
void IgnoreFileSizeLimitSignal();
// Makes SIGINT, SIGTERM, SIGHUP and SIGPIPE only note that they came, so that a command-line
// conversion can stop after its current block and clean up; SIGINT, SIGTERM and SIGHUP stay
// ignored when they were ignored at start (nohup, a shell's background job). InterruptSignal
// gives the signal that came (0 while none did): the first of SIGINT, SIGTERM and SIGHUP, or
// SIGPIPE when only that came. Reading it costs no system call. On Windows the console's
// events stand for them: Ctrl+C is SIGINT, Ctrl+Break SIGBREAK, a closed console, a log-off or
// a shut-down SIGTERM; a Ctrl+C turned off for the process stays off.
void CatchInterruptSignals();
int InterruptSignal();
#ifdef _WIN32
// Windows has no SIGPIPE: a write to a pipe whose reader has gone just fails. The standard
// streams note it here, and InterruptSignal then gives 13 (SIGPIPE's number on Linux), so that
// the converter stops as it does there.
void NoteBrokenPipe();
#endif
// When InterruptSignal is SIGINT, SIGTERM or SIGHUP, ends the program by that signal, with its
// default action, so that the parent sees it; otherwise (none, or only SIGPIPE) returns. On
// Windows any of them ends it as the system ends a console program on Ctrl+C, with exit code
// STATUS_CONTROL_C_EXIT (0xC000013A).
void EndByInterruptSignal();
