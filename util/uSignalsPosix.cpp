// The signals over sigaction: the window's close requests as bytes on a pipe (the self-pipe
// its event loop watches), the converter's interrupts as a flag.

#include "uSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int CloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set before the handlers are installed and never changed afterwards, so the handler may read
// it freely.
volatile sig_atomic_t CloseWriteFd = -1;

// Only write() is called here, which is safe inside a signal handler. A full pipe drops the
// byte: the window has not yet read the earlier ones and will close anyway.
extern "C" void OnCloseSignal(int Signal) {
  const int SavedErrno = errno;
  const auto Byte = static_cast<unsigned char>(Signal);
  [[maybe_unused]] const ssize_t Ignored = write(CloseWriteFd, &Byte, 1);
  errno = SavedErrno;
}

// The read end of the pipe, or -1 when the handlers could not be installed.
int InstallCloseSignalPipe() {
  int Fds[2];
  if (pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return -1;
  CloseWriteFd = Fds[1];

  struct sigaction Action {};
  Action.sa_handler = OnCloseSignal;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  struct sigaction Previous[std::size(CloseSignals)]{};
  for (std::size_t I = 0; I < std::size(CloseSignals); ++I) {
    if (sigaction(CloseSignals[I], &Action, &Previous[I]) != 0) {
      // Put back what was there, so no handler is left writing to a closed pipe.
      while (I-- > 0)
        sigaction(CloseSignals[I], &Previous[I], nullptr);
      CloseWriteFd = -1;
      close(Fds[0]);
      close(Fds[1]);
      return -1;
    }
  }
  return Fds[0];
}

} // namespace

TCloseRequests* TCloseRequests::Install() {
  // The pipe lives as long as the process: the handlers may write to it until the very end.
  static TCloseRequests Instance(-1);
  if (Instance.Handle_ < 0) {
    const int Fd = InstallCloseSignalPipe();
    if (Fd < 0)
      return nullptr;
    Instance.Handle_ = Fd;
  }
  return &Instance;
}

int TCloseRequests::Take() {
  const int Fd = static_cast<int>(Handle_);
  int Last = 0;
  unsigned char Buffer[64];
  for (;;) {
    const ssize_t N = read(Fd, Buffer, sizeof Buffer);
    if (N > 0) {
      Last = Buffer[N - 1];
      continue;
    }
    if (N < 0 && errno == EINTR)
      continue;
    // Empty (EAGAIN), closed, or not a pipe at all: nothing more to read.
    return Last;
  }
}

namespace {

volatile sig_atomic_t CaughtSignal = 0;

extern "C" void OnInterruptSignal(int Signal) {
  // The first signal that asks the program to end is the one it ends by. A broken pipe only
  // counts while nothing else came: after Ctrl+C the reader of a pipe ("| less") is often gone
  // too, and the status line written then must not turn the interrupt into a plain failure.
  // The handler runs with all four signals held back, so this never races itself.
  if (CaughtSignal == 0 || (CaughtSignal == SIGPIPE && Signal != SIGPIPE))
    CaughtSignal = Signal;
}

} // namespace

void IgnoreFileSizeLimitSignal() {
  (void)std::signal(SIGXFSZ, SIG_IGN); // cannot fail for a valid signal number
}

void CatchInterruptSignals() {
  struct sigaction Action {};
  Action.sa_handler = OnInterruptSignal;
  sigemptyset(&Action.sa_mask);
  for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
    sigaddset(&Action.sa_mask, Signal);
  // Restarted calls keep a block's read and write whole; the flag is looked at between blocks.
  Action.sa_flags = SA_RESTART;
  for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // A signal ignored when the program starts stays ignored: "nohup" and a shell's background
    // job ask for exactly that, and catching it would end a run they meant to survive a hangup
    // or a Ctrl+C. SIGPIPE is caught all the same: when the reader of standard error goes away
    // (a pipe into "head"), the conversion must stop and clean up, not go on writing to nobody.
    struct sigaction Old {};
    if (Signal != SIGPIPE && sigaction(Signal, nullptr, &Old) == 0 && Old.sa_handler == SIG_IGN)
      continue;
    sigaction(Signal, &Action, nullptr);
  }
}

int InterruptSignal() {
  return CaughtSignal;
}

void EndByInterruptSignal() {
  const int Signal = CaughtSignal;
  if (Signal != SIGINT && Signal != SIGTERM && Signal != SIGHUP)
    return;
  // The default action, unblocked, then the signal again: the parent sees the program ended by
  // it (a shell's 128 + n), so a loop or an "&&" list stops as it would for any other program.
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  sigset_t Set;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  sigprocmask(SIG_UNBLOCK, &Set, nullptr);
  (void)raise(Signal);
  // Not reached: the default action of these three ends the process.
  _exit(128 + Signal);
}
