// A library preloaded into the converter (LD_PRELOAD) that makes file operations fail or misbehave
// on purpose, so the tests can prove that no fault loses data or leaves a half-written capture.
//
// It follows the descriptors opened on paths ending in TOVRAST_FAULT_SUFFIX and acts on the
// calls made on them; every other file is left alone. Settings, all read once from the
// environment:
//   TOVRAST_FAULT_SUFFIX   the path suffix to follow, such as ".part" or ".hcn"; ".part" also
//                          follows a file made without a name (O_TMPFILE), as the capture's
//                          temporary is wherever the file system allows
//   TOVRAST_FAULT_NO_TMPFILE
//                          1: files without a name cannot be made (EOPNOTSUPP), as on a file
//                          system that does not have them
//   TOVRAST_FAULT_READ_MAX K: every read on a followed descriptor returns at most K bytes, as
//                          FUSE, network file systems and /proc may
//   TOVRAST_FAULT_FD       a descriptor the program inherits, followed as well: 1 for
//                          standard output, 2 for standard error
//   TOVRAST_FAULT_OP       open, read, write, writev, close or copy (copy_file_range): the call
//                          to act on
//   TOVRAST_FAULT_N        which call of that kind (1 = the first) on a followed descriptor
//   TOVRAST_FAULT_ACTION   fail (default): the call fails with TOVRAST_FAULT_ERRNO;
//                          short: it does half its work and every later call fails, as a disk
//                          that fills up does;
//                          nothing (copy only): it copies nothing and returns 0 before the
//                          end, as a file system that cannot copy in the kernel may;
//                          pause: it writes one byte to descriptor TOVRAST_FAULT_NOTIFY_FD and
//                          waits for a signal before going on, so a test can send one at a
//                          known point without any timing; a SIGUSR1 ends the wait without
//                          reaching the program, for a signal the program ignores
//   TOVRAST_FAULT_ERRNO    EIO, ENOSPC, EDQUOT, EFBIG, EXDEV, ENOSYS, EOPNOTSUPP or a number
//                          (default EIO)
//   TOVRAST_FAULT_COPY     refuse: every copy_file_range fails with ENOSYS, as on a kernel
//                          without it, so the program copies with read and write throughout.
//                          Otherwise a copy_file_range on a followed descriptor is done here
//                          with this library's own read and write calls, in 25,000-byte pieces,
//                          so that every read and write fault above strikes inside it as it
//                          would on the read and write path; a read that returns less ends the
//                          call short, as the kernel's copy does. A fault met after some pieces
//                          ends the call short and stays until the program's next read or write
//                          of that kind has met it too (a disk error does not go away on its
//                          own), so the program's read and write path finds it again. A
//                          copy_file_range on other descriptors is the kernel's.
//   TOVRAST_FAULT_APPEND_FILE, _AT, _TIMES
//                          before read number AT (and the TIMES - 1 after it) the contents of
//                          APPEND_FILE are appended to the followed file: a writer that keeps
//                          logging while the conversion reads
//   TOVRAST_FAULT_SPARSE   1: writes of nothing but zero bytes become seeks, and the file's size
//                          is set at close; the result reads back the same, without taking
//                          gigabytes of disk

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

enum class TOp { None, Read, Write, Writev, Close, Open, Copy };
enum class TAction { Fail, Short, Pause, Nothing };

constexpr int MaxFd = 4096;

struct TConfig {
  bool Loaded = false;
  const char* Suffix = nullptr;
  std::size_t SuffixLen = 0;
  TOp Op = TOp::None;
  long N = 0;
  TAction Action = TAction::Fail;
  int Errno = EIO;
  int NotifyFd = -1;
  const char* AppendFile = nullptr;
  long AppendAt = 0;
  long AppendTimes = 1;
  bool Sparse = false;
  bool NoTmpFile = false;
  long ReadMax = 0;
  bool RefuseCopy = false;
};

TConfig Config;
std::atomic<bool> Followed[MaxFd];
std::atomic<bool> SparseTail[MaxFd]; // a seek past the end still waits for its size
std::atomic<long> Calls[7];
// A fault met inside an emulated copy_file_range, still to be met by the next call of its kind.
std::atomic<TOp> StickyOp{TOp::None};
std::atomic<int> StickyErrno{0};
std::atomic<long> Reads;
std::atomic<bool> Broken; // after a short write, every later write fails

using TOpen = int (*)(const char*, int, ...);
using TOpenAt = int (*)(int, const char*, int, ...);
using TCreat = int (*)(const char*, mode_t);
using TClose = int (*)(int);
using TRead = ssize_t (*)(int, void*, size_t);
using TWrite = ssize_t (*)(int, const void*, size_t);
using TWritev = ssize_t (*)(int, const struct iovec*, int);

template <typename T> T Next(const char* Name) {
  return reinterpret_cast<T>(dlsym(RTLD_NEXT, Name));
}

long EnvLong(const char* Name, long Default) {
  const char* S = std::getenv(Name);
  return S && *S ? std::strtol(S, nullptr, 10) : Default;
}

int ErrnoOf(const char* S) {
  if (!S || !*S)
    return EIO;
  if (std::strcmp(S, "EIO") == 0)
    return EIO;
  if (std::strcmp(S, "ENOSPC") == 0)
    return ENOSPC;
  if (std::strcmp(S, "EDQUOT") == 0)
    return EDQUOT;
  if (std::strcmp(S, "EFBIG") == 0)
    return EFBIG;
  if (std::strcmp(S, "EXDEV") == 0)
    return EXDEV;
  if (std::strcmp(S, "ENOSYS") == 0)
    return ENOSYS;
  if (std::strcmp(S, "EOPNOTSUPP") == 0)
    return EOPNOTSUPP;
  return static_cast<int>(std::strtol(S, nullptr, 10));
}

const TConfig& Cfg() {
  // Read on first use; the converter runs one thread, so no lock is needed.
  if (!Config.Loaded) {
    Config.Loaded = true;
    Config.Suffix = std::getenv("TOVRAST_FAULT_SUFFIX");
    Config.SuffixLen = Config.Suffix ? std::strlen(Config.Suffix) : 0;
    const char* Op = std::getenv("TOVRAST_FAULT_OP");
    Config.Op = !Op                              ? TOp::None
                : std::strcmp(Op, "read") == 0   ? TOp::Read
                : std::strcmp(Op, "write") == 0  ? TOp::Write
                : std::strcmp(Op, "writev") == 0 ? TOp::Writev
                : std::strcmp(Op, "close") == 0  ? TOp::Close
                : std::strcmp(Op, "open") == 0   ? TOp::Open
                : std::strcmp(Op, "copy") == 0   ? TOp::Copy
                                                 : TOp::None;
    Config.N = EnvLong("TOVRAST_FAULT_N", 0);
    const char* Action = std::getenv("TOVRAST_FAULT_ACTION");
    Config.Action = Action && std::strcmp(Action, "short") == 0     ? TAction::Short
                    : Action && std::strcmp(Action, "pause") == 0   ? TAction::Pause
                    : Action && std::strcmp(Action, "nothing") == 0 ? TAction::Nothing
                                                                    : TAction::Fail;
    Config.Errno = ErrnoOf(std::getenv("TOVRAST_FAULT_ERRNO"));
    Config.NotifyFd = static_cast<int>(EnvLong("TOVRAST_FAULT_NOTIFY_FD", -1));
    Config.AppendFile = std::getenv("TOVRAST_FAULT_APPEND_FILE");
    Config.AppendAt = EnvLong("TOVRAST_FAULT_APPEND_AT", 0);
    Config.AppendTimes = EnvLong("TOVRAST_FAULT_APPEND_TIMES", 1);
    Config.Sparse = EnvLong("TOVRAST_FAULT_SPARSE", 0) == 1;
    Config.NoTmpFile = EnvLong("TOVRAST_FAULT_NO_TMPFILE", 0) == 1;
    Config.ReadMax = EnvLong("TOVRAST_FAULT_READ_MAX", 0);
    const char* Copy = std::getenv("TOVRAST_FAULT_COPY");
    Config.RefuseCopy = Copy && std::strcmp(Copy, "refuse") == 0;
  }
  return Config;
}

// The inherited descriptor is followed from the start, before any call is made on it.
[[gnu::constructor]] void FollowInheritedFd() {
  const long Fd = EnvLong("TOVRAST_FAULT_FD", -1);
  if (Fd >= 0 && Fd < MaxFd)
    Followed[Fd].store(true);
}

bool IsFollowed(int Fd) {
  return Fd >= 0 && Fd < MaxFd && Followed[Fd].load();
}

enum class TVerdict { Pass, Fail, Short, Pause, Nothing };
TVerdict Judge(TOp Op, int Fd);
void PauseForSignal();

bool IsUnnamed(int Flags) {
  return (Flags & O_TMPFILE) == O_TMPFILE;
}

// An open the settings forbid: a file without a name where they say none can be made.
bool Refused(int Flags) {
  if (!IsUnnamed(Flags) || !Cfg().NoTmpFile)
    return false;
  errno = EOPNOTSUPP;
  return true;
}

int Track(int Fd, const char* Path, int Flags) {
  if (Fd < 0 || Fd >= MaxFd || !Path)
    return Fd;
  const TConfig& C = Cfg();
  const std::size_t Len = std::strlen(Path);
  const bool Match =
      C.SuffixLen > 0 &&
      ((Len >= C.SuffixLen && std::memcmp(Path + Len - C.SuffixLen, C.Suffix, C.SuffixLen) == 0) ||
       (IsUnnamed(Flags) && std::strcmp(C.Suffix, ".part") == 0));
  Followed[Fd].store(Match);
  SparseTail[Fd].store(false);
  switch (Judge(TOp::Open, Fd)) {
  case TVerdict::Fail:
    Followed[Fd].store(false);
    syscall(SYS_close, Fd);
    errno = C.Errno;
    return -1;
  case TVerdict::Pause:
    PauseForSignal();
    break;
  default:
    break;
  }
  return Fd;
}

// The fault for this call, if it is the chosen one. Counts only calls on followed descriptors.
TVerdict Judge(TOp Op, int Fd) {
  if (!IsFollowed(Fd))
    return TVerdict::Pass;
  const TConfig& C = Cfg();
  if (Broken.load() && (Op == TOp::Write || Op == TOp::Writev))
    return TVerdict::Fail;
  if (StickyOp.load() == Op && Op != TOp::None)
    return TVerdict::Fail;
  const long K = ++Calls[static_cast<int>(Op)];
  if (Op != C.Op || K != C.N)
    return TVerdict::Pass;
  switch (C.Action) {
  case TAction::Short:
    return TVerdict::Short;
  case TAction::Pause:
    return TVerdict::Pause;
  case TAction::Nothing:
    return TVerdict::Nothing;
  case TAction::Fail:
    break;
  }
  return TVerdict::Fail;
}

// The errno of a failing call: a fault carried over from an emulated copy, else the chosen one.
int FaultErrno(TOp Op) {
  if (StickyOp.load() == Op && Op != TOp::None) {
    StickyOp.store(TOp::None);
    return StickyErrno.load();
  }
  return Cfg().Errno;
}

void PauseForSignal() {
  const TConfig& C = Cfg();
  // Signals are held back from before the test is told until the wait has begun, so that one
  // sent at once cannot slip in between and leave the wait without an end.
  sigset_t All, Old;
  sigfillset(&All);
  sigprocmask(SIG_BLOCK, &All, &Old);
  const char Byte = 'p';
  if (C.NotifyFd >= 0) [[maybe_unused]]
    const auto Ignored = syscall(SYS_write, C.NotifyFd, &Byte, 1);
  // SIGUSR1 gets a handler that does nothing for the length of the wait, unless the program
  // has its own.
  struct sigaction Release {
  }, Before{};
  Release.sa_handler = [](int) {};
  sigemptyset(&Release.sa_mask);
  sigaction(SIGUSR1, nullptr, &Before);
  const bool OwnRelease = Before.sa_handler == SIG_DFL;
  if (OwnRelease)
    sigaction(SIGUSR1, &Release, nullptr);
  // Returns once a handled signal has come; a signal that ends the process ends it here.
  sigsuspend(&Old);
  if (OwnRelease)
    sigaction(SIGUSR1, &Before, nullptr);
  sigprocmask(SIG_SETMASK, &Old, nullptr);
}

// Appends the chosen file's contents to the followed file before the chosen reads.
void AppendBeforeRead(int Fd) {
  const TConfig& C = Cfg();
  if (!C.AppendFile || !IsFollowed(Fd))
    return;
  const long K = ++Reads;
  if (K < C.AppendAt || K >= C.AppendAt + C.AppendTimes)
    return;
  char Self[64];
  std::snprintf(Self, sizeof Self, "/proc/self/fd/%d", Fd);
  const int From = static_cast<int>(syscall(SYS_openat, AT_FDCWD, C.AppendFile, O_RDONLY));
  const int To = static_cast<int>(syscall(SYS_openat, AT_FDCWD, Self, O_WRONLY | O_APPEND));
  char Buffer[65536];
  for (long N; From >= 0 && To >= 0 && (N = syscall(SYS_read, From, Buffer, sizeof Buffer)) > 0;)
    syscall(SYS_write, To, Buffer, N);
  if (From >= 0)
    syscall(SYS_close, From);
  if (To >= 0)
    syscall(SYS_close, To);
}

bool AllZero(const void* Buffer, size_t Count) {
  const auto* P = static_cast<const unsigned char*>(Buffer);
  for (size_t I = 0; I < Count; ++I)
    if (P[I] != 0)
      return false;
  return true;
}

mode_t ModeOf(int Flags, va_list Args) {
  return (Flags & O_CREAT) || (Flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(Args, int))
             : 0;
}

// The fault chosen for this read or write: false, with errno set, when the call is to fail; a
// short call does half of Count (a short write also breaks every later one, as a disk that
// fills up does); a paused one waits for its signal first.
bool Admit(TOp Op, int Fd, size_t& Count, bool& Short) {
  Short = false;
  switch (Judge(Op, Fd)) {
  case TVerdict::Fail:
    errno = FaultErrno(Op);
    return false;
  case TVerdict::Short:
    if (Op == TOp::Write)
      Broken.store(true);
    Count /= 2;
    Short = true;
    break;
  case TVerdict::Pause:
    PauseForSignal();
    break;
  case TVerdict::Nothing:
  case TVerdict::Pass:
    break;
  }
  return true;
}

ssize_t DoWrite(int Fd, const void* Buffer, size_t Count) {
  static const auto Real = Next<TWrite>("write");
  bool Short = false;
  if (!Admit(TOp::Write, Fd, Count, Short))
    return -1;
  if (Short)
    return Real(Fd, Buffer, Count);
  if (Cfg().Sparse && IsFollowed(Fd) && Count > 0 && AllZero(Buffer, Count)) {
    if (lseek(Fd, static_cast<off_t>(Count), SEEK_CUR) < 0)
      return -1;
    SparseTail[Fd].store(true);
    return static_cast<ssize_t>(Count);
  }
  const ssize_t N = Real(Fd, Buffer, Count);
  if (N > 0 && IsFollowed(Fd))
    SparseTail[Fd].store(false);
  return N;
}

ssize_t DoRead(int Fd, void* Buffer, size_t Count) {
  static const auto Real = Next<TRead>("read");
  AppendBeforeRead(Fd);
  bool Short = false;
  if (!Admit(TOp::Read, Fd, Count, Short))
    return -1;
  if (Short)
    return Real(Fd, Buffer, Count);
  const long Max = Cfg().ReadMax;
  if (Max > 0 && IsFollowed(Fd) && Count > static_cast<size_t>(Max))
    Count = static_cast<size_t>(Max);
  return Real(Fd, Buffer, Count);
}

using TCopyFileRange = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);

// A fault met inside an emulated copy: it ends the call and waits for the next call of its kind.
ssize_t CopyFault(TOp Op, ssize_t Done) {
  StickyErrno.store(errno);
  StickyOp.store(Op);
  return Done > 0 ? Done : -1;
}

// copy_file_range on a followed descriptor, done with this library's read and write in
// 25,000-byte pieces, at the two files' positions.
ssize_t EmulateCopy(int In, int Out, size_t Len) {
  static char Piece[25000];
  ssize_t Done = 0;
  while (static_cast<size_t>(Done) < Len) {
    const size_t Want = Len - static_cast<size_t>(Done) < sizeof Piece
                            ? Len - static_cast<size_t>(Done)
                            : sizeof Piece;
    const ssize_t Got = DoRead(In, Piece, Want);
    if (Got < 0)
      return CopyFault(TOp::Read, Done);
    if (Got == 0)
      break;
    for (ssize_t Put = 0; Put < Got;) {
      const ssize_t N = DoWrite(Out, Piece + Put, static_cast<size_t>(Got - Put));
      if (N <= 0) {
        if (N == 0)
          errno = ENOSPC;
        // What was not written is left in the input for the next call.
        const int Saved = errno;
        lseek(In, -static_cast<off_t>(Got - Put), SEEK_CUR);
        errno = Saved;
        return CopyFault(TOp::Write, Done + Put);
      }
      Put += N;
    }
    Done += Got;
    if (static_cast<size_t>(Got) < Want)
      break; // a short read ends the call short
  }
  return Done;
}

} // namespace

extern "C" {

int open(const char* Path, int Flags, ...) {
  static const auto Real = Next<TOpen>("open");
  va_list Args;
  va_start(Args, Flags);
  const mode_t Mode = ModeOf(Flags, Args);
  va_end(Args);
  if (Refused(Flags))
    return -1;
  return Track(Real(Path, Flags, Mode), Path, Flags);
}

int open64(const char* Path, int Flags, ...) {
  static const auto Real = Next<TOpen>("open64");
  va_list Args;
  va_start(Args, Flags);
  const mode_t Mode = ModeOf(Flags, Args);
  va_end(Args);
  if (Refused(Flags))
    return -1;
  return Track(Real(Path, Flags, Mode), Path, Flags);
}

int openat(int Dir, const char* Path, int Flags, ...) {
  static const auto Real = Next<TOpenAt>("openat");
  va_list Args;
  va_start(Args, Flags);
  const mode_t Mode = ModeOf(Flags, Args);
  va_end(Args);
  if (Refused(Flags))
    return -1;
  return Track(Real(Dir, Path, Flags, Mode), Path, Flags);
}

int openat64(int Dir, const char* Path, int Flags, ...) {
  static const auto Real = Next<TOpenAt>("openat64");
  va_list Args;
  va_start(Args, Flags);
  const mode_t Mode = ModeOf(Flags, Args);
  va_end(Args);
  if (Refused(Flags))
    return -1;
  return Track(Real(Dir, Path, Flags, Mode), Path, Flags);
}

int creat(const char* Path, mode_t Mode) {
  static const auto Real = Next<TCreat>("creat");
  return Track(Real(Path, Mode), Path, O_CREAT);
}

int creat64(const char* Path, mode_t Mode) {
  static const auto Real = Next<TCreat>("creat64");
  return Track(Real(Path, Mode), Path, O_CREAT);
}

int close(int Fd) {
  static const auto Real = Next<TClose>("close");
  if (IsFollowed(Fd)) {
    if (Judge(TOp::Close, Fd) == TVerdict::Fail) {
      // The descriptor is released all the same, as Linux does when close reports an error.
      Followed[Fd].store(false);
      SparseTail[Fd].store(false);
      Real(Fd);
      errno = Cfg().Errno;
      return -1;
    }
    // A file that ended in skipped zeros gets its size now.
    if (SparseTail[Fd].load()) {
      const off_t End = lseek(Fd, 0, SEEK_CUR);
      struct stat St {};
      if (End >= 0 && fstat(Fd, &St) == 0 && St.st_size < End && ftruncate(Fd, End) != 0) {
        Followed[Fd].store(false);
        SparseTail[Fd].store(false);
        Real(Fd);
        errno = EIO;
        return -1;
      }
    }
    Followed[Fd].store(false);
    SparseTail[Fd].store(false);
  }
  return Real(Fd);
}

ssize_t read(int Fd, void* Buffer, size_t Count) {
  return DoRead(Fd, Buffer, Count);
}

ssize_t write(int Fd, const void* Buffer, size_t Count) {
  return DoWrite(Fd, Buffer, Count);
}

ssize_t writev(int Fd, const struct iovec* Vec, int Count) {
  static const auto Real = Next<TWritev>("writev");
  switch (Judge(TOp::Writev, Fd)) {
  case TVerdict::Fail:
    errno = Cfg().Errno;
    return -1;
  case TVerdict::Short:
    Broken.store(true);
    return Count > 0 ? DoWrite(Fd, Vec[0].iov_base, Vec[0].iov_len / 2) : 0;
  case TVerdict::Pause:
    PauseForSignal();
    break;
  case TVerdict::Nothing:
  case TVerdict::Pass:
    break;
  }
  return Real(Fd, Vec, Count);
}

ssize_t copy_file_range(int In, loff_t* InAt, int Out, loff_t* OutAt, size_t Len, unsigned Flags) {
  static const auto Real = Next<TCopyFileRange>("copy_file_range");
  if (Cfg().RefuseCopy) {
    errno = ENOSYS;
    return -1;
  }
  const int Fd = IsFollowed(In) ? In : Out;
  if (!IsFollowed(Fd) || InAt || OutAt)
    return Real(In, InAt, Out, OutAt, Len, Flags);
  if (StickyOp.load() != TOp::None) {
    errno = StickyErrno.load();
    return -1;
  }
  switch (Judge(TOp::Copy, Fd)) {
  case TVerdict::Fail:
    errno = Cfg().Errno;
    return -1;
  case TVerdict::Short:
    Len /= 2;
    break;
  case TVerdict::Nothing:
    return 0;
  case TVerdict::Pause:
    PauseForSignal();
    break;
  case TVerdict::Pass:
    break;
  }
  return EmulateCopy(In, Out, Len);
}

} // extern "C"
