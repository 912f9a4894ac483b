#include "uSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int CloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Set before the handlers are installed and never changed afterwards, so the handler may read
// them freely.
volatile sig_atomic_t WriteFd = -1;
int ReadFd = -1;

// Only write() is called here, which is safe inside a signal handler. A full pipe drops the
// byte: the window has not yet read the earlier ones and will close anyway.
extern "C" void OnCloseSignal(int Signal) {
  const int SavedErrno = errno;
  const unsigned char Byte = static_cast<unsigned char>(Signal);
  [[maybe_unused]] const ssize_t Ignored = write(WriteFd, &Byte, 1);
  errno = SavedErrno;
}

} // namespace

int InstallCloseSignalPipe() {
  if (ReadFd >= 0)
    return ReadFd;
  int Fds[2];
  if (pipe2(Fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return -1;
  WriteFd = Fds[1];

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
      WriteFd = -1;
      close(Fds[0]);
      close(Fds[1]);
      return -1;
    }
  }
  ReadFd = Fds[0];
  return ReadFd;
}

int DrainCloseSignalPipe(int Fd) {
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
