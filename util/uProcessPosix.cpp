// Other programs on POSIX systems: fork and execv, so that the child can set up what
// posix_spawn cannot (the signal it gets when its parent ends), and a pidfd to wait on it with a
// timeout.

#include "uProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The status a waitpid reported, as the program reports it: the exit code, or 128 + n for a
// signal n.
int StatusOf(int WaitStatus) {
  if (WIFSIGNALED(WaitStatus))
    return 128 + WTERMSIG(WaitStatus);
  return WEXITSTATUS(WaitStatus);
}

// waitpid for Pid without stopping at an interrupting signal; the status as StatusOf gives it,
// -1 when the system cannot tell it (someone else reaped the child). With NoHang, -2 while the
// child still runs.
int Reap(pid_t Pid, bool NoHang) {
  int WaitStatus = 0;
  for (;;) {
    const pid_t Got = waitpid(Pid, &WaitStatus, NoHang ? WNOHANG : 0);
    if (Got == Pid)
      return StatusOf(WaitStatus);
    if (Got == 0)
      return -2;
    if (errno != EINTR)
      return -1;
  }
}

void CloseKeepingErrno(int Fd) {
  const int Saved = errno;
  close(Fd);
  errno = Saved;
}

// Fd moved to a number above the standard streams' (closing the old one), so that the child's
// dup2 onto 0, 1 and 2 cannot overwrite it when this process runs with one of them closed.
int AboveStandard(int Fd) {
  if (Fd < 0 || Fd > 2)
    return Fd;
  const int Moved = fcntl(Fd, F_DUPFD_CLOEXEC, 3);
  CloseKeepingErrno(Fd);
  return Moved;
}

// What the child does between fork and exec. Only async-signal-safe calls: another thread of
// the parent may have held a lock of the allocator or of stdio at the fork, and it stays held
// here. It returns only when something failed, errno telling what.
void SetUpChild(pid_t Parent, int NullFd, const char* Program, char* const* Argv) {
  // Its own process group: a terminal's Ctrl+C goes to the foreground group, the parent's, and
  // the parent then ends the child itself.
  setpgid(0, 0);
  // Killed with the parent. Should the parent have died before this line, the child was
  // already given to another process and no signal will come: it goes at once.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != Parent)
    _exit(127);
  // Handlers of the parent are replaced by the default as exec would do, but before the mask is
  // opened, so that none of them runs in the child. The ones a program expects by default are
  // also taken out of the ignored state, which exec keeps.
  for (int Signal = 1; Signal < NSIG; ++Signal) {
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) != 0)
      continue;
    const bool Caught = (Old.sa_flags & SA_SIGINFO) != 0 ||
                        (Old.sa_handler != SIG_DFL && Old.sa_handler != SIG_IGN);
    const bool Reset = Signal == SIGINT || Signal == SIGTERM || Signal == SIGHUP ||
                       Signal == SIGPIPE || Signal == SIGQUIT;
    if (Caught || Reset) {
      struct sigaction Default {};
      Default.sa_handler = SIG_DFL;
      sigemptyset(&Default.sa_mask);
      sigaction(Signal, &Default, nullptr);
    }
  }
  sigset_t None;
  sigemptyset(&None);
  sigprocmask(SIG_SETMASK, &None, nullptr);
  for (int Fd = 0; Fd <= 2; ++Fd) {
    // dup2 onto itself would keep the close-on-exec flag of the parent's descriptor.
    if (NullFd == Fd ? fcntl(Fd, F_SETFD, 0) < 0 : dup2(NullFd, Fd) < 0)
      return;
  }
  execv(Program, Argv);
}

} // namespace

std::string FindProgram(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::string_view Rest = Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t Colon = Rest.find(':');
    const std::string_view Folder = Rest.substr(0, Colon);
    // An empty entry is the current folder, as the shell takes it.
    std::string Candidate = (Folder.empty() ? std::string(".") : std::string(Folder)) + "/" + Name;
    struct stat Info {};
    if (stat(Candidate.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
        access(Candidate.c_str(), X_OK) == 0)
      return Candidate;
    if (Colon == std::string_view::npos)
      return {};
    Rest.remove_prefix(Colon + 1);
  }
}

bool TChildProcess::Start(const std::string& Program, const std::vector<std::string>& Args,
                          std::error_code& Err) {
  Kill();
  // Everything the child needs is made here: after the fork it may not allocate.
  std::vector<char*> Argv;
  Argv.reserve(Args.size() + 1);
  for (const std::string& Arg : Args)
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  const int NullFd = AboveStandard(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (NullFd < 0) {
    Err = {errno, std::system_category()};
    return false;
  }
  // The child writes its errno here when exec fails; a successful exec closes the pipe.
  int Report[2] = {-1, -1};
  if (pipe2(Report, O_CLOEXEC) != 0 || (Report[0] = AboveStandard(Report[0])) < 0 ||
      (Report[1] = AboveStandard(Report[1])) < 0) {
    Err = {errno, std::system_category()};
    for (const int Fd : {NullFd, Report[0], Report[1]})
      if (Fd >= 0)
        close(Fd);
    return false;
  }
  const pid_t Parent = getpid();
  // No signal handler of this process may run in the child before it has reset them.
  sigset_t All;
  sigset_t Saved;
  sigfillset(&All);
  pthread_sigmask(SIG_SETMASK, &All, &Saved);
  const pid_t Child = fork();
  if (Child == 0) {
    close(Report[0]);
    SetUpChild(Parent, NullFd, Program.c_str(), Argv.data());
    const int Error = errno;
    while (write(Report[1], &Error, sizeof Error) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  const int ForkError = errno;
  pthread_sigmask(SIG_SETMASK, &Saved, nullptr);
  close(NullFd);
  close(Report[1]);
  if (Child < 0) {
    close(Report[0]);
    Err = {ForkError, std::system_category()};
    return false;
  }
  int ChildError = 0;
  ssize_t Got = 0;
  do
    Got = read(Report[0], &ChildError, sizeof ChildError);
  while (Got < 0 && errno == EINTR);
  close(Report[0]);
  if (Got == static_cast<ssize_t>(sizeof ChildError)) {
    Reap(Child, false);
    Err = {ChildError, std::system_category()};
    return false;
  }
  Id_ = Child;
  Running_ = true;
  Status_ = -1;
  // Kernels before 5.3 have no pidfd (ENOSYS); Wait then looks at the child in short steps.
  Handle_ = syscall(SYS_pidfd_open, Child, 0);
  if (Handle_ < 0)
    Handle_ = -1;
  return true;
}

bool TChildProcess::Wait(int Milliseconds) {
  if (!Running_)
    return true;
  const auto Pid = static_cast<pid_t>(Id_);
  if (Milliseconds < 0) {
    Ended(Reap(Pid, false));
    return true;
  }
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  for (;;) {
    const int Status = Reap(Pid, true);
    if (Status != -2) {
      Ended(Status);
      return true;
    }
    // Rounded up: rounded down, the last fraction of a millisecond would end the wait early.
    const auto Left =
        std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now())
            .count();
    if (Left <= 0)
      return false;
    if (Handle_ >= 0) {
      // Readable once the child has ended; an interrupting signal only goes round the loop.
      pollfd Ready{static_cast<int>(Handle_), POLLIN, 0};
      poll(&Ready, 1, static_cast<int>(std::min<long long>(Left, INT_MAX)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(Left, 10)));
    }
  }
}

void TChildProcess::Kill() {
  if (!Running_)
    return;
  const auto Pid = static_cast<pid_t>(Id_);
  // The group's id stays the child's until the child is reaped, so it names no other group.
  if (kill(-Pid, SIGKILL) != 0)
    kill(Pid, SIGKILL);
  Ended(Reap(Pid, false));
}

void TChildProcess::Ended(int Status) {
  Status_ = Status;
  Running_ = false;
  if (Handle_ >= 0)
    close(static_cast<int>(Handle_));
  Handle_ = -1;
}

std::int64_t CurrentProcessId() {
  return getpid();
}

int UsableProcessors() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0)
    return std::max(1, CPU_COUNT(&Set));
  return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

bool ProcessRunning(std::int64_t Id) {
  // 0 and negative ids name process groups (-1 every process) to kill; they are no process.
  if (Id <= 0 || Id > INT_MAX)
    return false;
  return kill(static_cast<pid_t>(Id), 0) == 0 || errno == EPERM;
}
